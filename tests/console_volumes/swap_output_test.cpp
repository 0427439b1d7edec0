// Following the swap test's output: only what is new is read, also across a
// wrap, a file cut short or gone for a while, and the end after a stop.
#include <gtest/gtest.h>

#include "console/volumes/swap_output.h"

namespace nimbrel::console {
namespace {

// The server's file as a string that the test writes like the server does.
class FakeFile : public OutputFile {
public:
    std::string content;
    bool present = true;
    std::int64_t bytesRead = 0;
    int opens = 0;
    bool Open(const std::string& path) override {
        lastPath = path;
        ++opens;
        return present;
    }
    std::int64_t Length() override { return static_cast<std::int64_t>(content.size()); }
    std::string ReadAt(std::int64_t offset, std::int64_t count) override {
        if (offset >= Length() || count <= 0) return "";
        std::string out = content.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
        bytesRead += static_cast<std::int64_t>(out.size());
        return out;
    }
    void Close() override {}
    std::string lastPath;
};

// The server's write position as NetMgtTestJBGetStatus hands it on: + 1.
std::int32_t Position(const std::string& written) { return static_cast<std::int32_t>(written.size()) + 1; }

TEST(SwapOutput, EachPollReadsOnlyWhatIsNew) {
    FakeFile file;
    SwapOutputFollower follower(file);
    follower.Start("\\\\AURORA\\SYS\\JBTEST\\JB1.LOG");
    EXPECT_EQ(follower.Poll(1).newText, "");  // nothing written yet: the file is not even opened
    EXPECT_EQ(file.opens, 0);
    file.content = "header\r\n";
    EXPECT_EQ(follower.Poll(Position(file.content)).newText, "header\r\n");
    EXPECT_EQ(file.lastPath, "\\\\AURORA\\SYS\\JBTEST\\JB1.LOG");
    file.content += "Cycle 1\r\n";
    EXPECT_EQ(follower.Poll(Position(file.content)).newText, "Cycle 1\r\n");
    EXPECT_EQ(follower.Poll(Position(file.content)).newText, "");
    // The server said how far it wrote; bytes beyond that are not taken yet.
    file.content += "Cycle 2\r\nCyc";
    EXPECT_EQ(follower.Poll(Position(file.content) - 3).newText, "Cycle 2\r\n");
    EXPECT_EQ(file.bytesRead, static_cast<std::int64_t>(file.content.size()) - 3);
}

TEST(SwapOutput, AWrapReadsTheEndThenTheNewStart) {
    FakeFile file;
    SwapOutputFollower follower(file);
    follower.Start("out");
    file.content = "0123456789";
    ASSERT_EQ(follower.Poll(8).newText, "0123456");  // positions 1..7
    // The server wrote 789 then went on at the beginning with "ab".
    file.content = "ab23456789";
    EXPECT_EQ(follower.Poll(3).newText, "789ab");
    EXPECT_EQ(follower.ReadPosition(), 3);
}

TEST(SwapOutput, AFileCutShortIsFollowedFromItsNewEnd) {
    FakeFile file;
    SwapOutputFollower follower(file);
    follower.Start("out");
    file.content = std::string(100, 'x');
    ASSERT_EQ(follower.Poll(101).newText.size(), 100u);
    file.content = "short";  // the server started a new, shorter file
    EXPECT_EQ(follower.Poll(6).newText, "");
    file.content += "+more";
    EXPECT_EQ(follower.Poll(11).newText, "+more");
}

TEST(SwapOutput, AVanishedFileIsTriedAgainFromTheSamePlace) {
    FakeFile file;
    SwapOutputFollower follower(file);
    follower.Start("out");
    file.content = "abc";
    ASSERT_EQ(follower.Poll(4).newText, "abc");
    file.present = false;
    file.content = "abcdef";
    SwapPoll poll = follower.Poll(7);
    EXPECT_TRUE(poll.failed);
    EXPECT_EQ(poll.newText, "");
    file.present = true;
    EXPECT_EQ(follower.Poll(7).newText, "def");
}

TEST(SwapOutput, AfterAStopFourQuietPollsEndThePolling) {
    FakeFile file;
    SwapOutputFollower follower(file);
    follower.Start("out");
    file.content = "abc";
    follower.Poll(4);
    follower.RequestStop();
    file.content += "stopped\r\n";
    EXPECT_FALSE(follower.Poll(Position(file.content)).finished);  // the last line still comes
    for (int quiet = 1; quiet < kQuietPollsToEnd; ++quiet)
        EXPECT_FALSE(follower.Poll(Position(file.content)).finished) << quiet;
    EXPECT_TRUE(follower.Poll(Position(file.content)).finished);
    EXPECT_FALSE(follower.StopRequested());
    EXPECT_EQ(follower.ReadPosition(), 0);
}

TEST(SwapOutput, TheBoxKeepsTheNewest32000Characters) {
    const std::string old(31990, 'o');
    const std::string box = AppendLimited(old, std::string(20, 'n'));
    EXPECT_EQ(box.size(), kTestOutputLimit);
    EXPECT_EQ(box.substr(box.size() - 20), std::string(20, 'n'));
    EXPECT_EQ(box.front(), 'o');
    const std::string huge = AppendLimited("old", std::string(40000, 'h'));
    EXPECT_EQ(huge, std::string(kTestOutputLimit, 'h'));
    EXPECT_EQ(AppendLimited("ab", "cd"), "abcd");
}

}  // namespace
}  // namespace nimbrel::console
