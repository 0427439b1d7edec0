/*
 * Checks how settings are read from and written to INI files, using real files on disk. Each test
 * runs in its own temporary folder, which the fixture names in NIMBREL_CONFIG_DIR, so a bare file
 * name given to the settings functions is looked up there. A test usually puts bytes in place,
 * calls the functions, then compares the value read back or the whole file. The variable belongs
 * to the process, so it is set before each test and removed after it.
 */
#include "common/settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>

#include "tests/common/temp_dir.h"

namespace nimbrel {
namespace {

class SettingsTest : public ::testing::Test {
protected:
    // The last argument replaces a value already in the environment, so a folder inherited from
    // the shell doesn't decide where the tests write.
    void SetUp() override { ::setenv("NIMBREL_CONFIG_DIR", dir.Path().c_str(), 1); }
    void TearDown() override { ::unsetenv("NIMBREL_CONFIG_DIR"); }
    // Built before SetUp and destroyed after TearDown, so the folder exists for as long as the
    // variable names it.
    testing::TempDir dir;
};

TEST_F(SettingsTest, AbsentFileGivesDefaults) {
    EXPECT_EQ(ReadSettingInt("Init", "ServerRefreshRate", 180, "mavren.ini"), 180);
    EXPECT_EQ(ReadSettingText("Init", "AutoSearchServers", "True", "mavren.ini"), "True");
    // A read must not create the file as a side effect.
    EXPECT_FALSE(std::filesystem::exists(dir.File("mavren.ini")));
}

TEST_F(SettingsTest, ReadsAreCaseInsensitiveAndMatchTheFileNameWithoutCase) {
    dir.Write("MAVREN.INI", "[init]\nserverrefreshrate = 42\nLogFilesPath=/var/log\n");
    EXPECT_EQ(ReadSettingInt("Init", "ServerRefreshRate", 180, "mavren.ini"), 42);
    EXPECT_EQ(ReadSettingText("INIT", "logfilespath", "", "mavren.ini"), "/var/log");
}

TEST_F(SettingsTest, EmptyValueIsReturnedEmptyNotTheDefault) {
    dir.Write("mavren.ini", "[Init]\nAutoSearchServers=\n");
    EXPECT_EQ(ReadSettingText("Init", "AutoSearchServers", "True", "mavren.ini"), "");
}

TEST_F(SettingsTest, IntegerParsing) {
    // The default of 99 is for a missing key only. Here K is present, so "abc" and the empty value
    // give 0, while "15abc" gives the leading digits, 15.
    struct Case {
        const char* value;
        int expected;
    } cases[] = {{"-1", -1}, {"0", 0}, {"15abc", 15}, {"abc", 0}, {"  7  ", 7}, {"", 0}};
    for (const auto& c : cases) {
        dir.Write("a.ini", std::string("[S]\nK=") + c.value + "\n");
        EXPECT_EQ(ReadSettingInt("S", "K", 99, "a.ini"), c.expected) << c.value;
    }
}

TEST_F(SettingsTest, LongValuesComeBackCutAt1023Characters) {
    std::string value(1500, 'x');
    WriteSettingText("S", std::string("K"), value, "a.ini");
    EXPECT_EQ(ReadSettingText("S", "K", "", "a.ini"), std::string(1023, 'x'));
    std::string japanese;
    for (int i = 0; i < 1100; ++i) japanese += "日";
    WriteSettingText("S", std::string("J"), japanese, "a.ini");
    std::string back = ReadSettingText("S", "J", "", "a.ini");
    // Each of these characters takes 3 bytes in UTF-8, so 1100 of them are 3300 bytes and the cut
    // leaves 3069. A limit counted in bytes could split a character.
    EXPECT_EQ(back.size(), 1023u * 3);  // characters, not bytes
}

TEST_F(SettingsTest, WritesKeepOrderOtherLinesAndAppendNewSections) {
    dir.Write("a.ini", "; comment\n[One]\nA=1\nnot a pair\n\n[Two]\nB=2\n");
    WriteSettingText("one", std::string("a"), std::string("10"), "a.ini");
    WriteSettingText("One", std::string("C"), std::string("3"), "a.ini");
    WriteSettingText("Three", std::string("D"), std::string("4"), "a.ini");
    // A changed key stays on its line but takes the writer's spelling (A becomes a), while the
    // header [One] keeps its own. C goes after the section's last filled line, before the blank
    // one, and a new section is set off by a blank line.
    EXPECT_EQ(dir.Read("a.ini"), "; comment\n[One]\na=10\nnot a pair\nC=3\n\n[Two]\nB=2\n\n[Three]\nD=4\n");
}

TEST_F(SettingsTest, NullKeyDeletesSectionNullValueDeletesKey) {
    dir.Write("a.ini", "[SMB SERVERS]\nServer1=ALPHA\nServer2=BETA\n[Init]\nX=1\n");
    WriteSettingText("Init", std::string("X"), std::nullopt, "a.ini");
    WriteSettingText("smb servers", std::nullopt, std::nullopt, "a.ini");
    // Deleting the only key leaves its empty section behind, while deleting a section takes the
    // header and its keys together.
    EXPECT_EQ(dir.Read("a.ini"), "[Init]\n");
    EXPECT_EQ(ReadSettingText("SMB SERVERS", "Server1", "0", "a.ini"), "0");
    // Writing afterwards recreates the section at the end.
    WriteSettingText("SMB SERVERS", std::string("Server1"), std::string("GAMMA"), "a.ini");
    EXPECT_EQ(dir.Read("a.ini"), "[Init]\n\n[SMB SERVERS]\nServer1=GAMMA\n");
}

TEST_F(SettingsTest, CrLfFilesStayCrLf) {
    dir.Write("a.ini", "[S]\r\nA=1\r\n");
    WriteSettingText("S", std::string("B"), std::string("2"), "a.ini");
    // The added line takes the line ending the file already uses.
    EXPECT_EQ(dir.Read("a.ini"), "[S]\r\nA=1\r\nB=2\r\n");
}

TEST_F(SettingsTest, WriteCreatesFolderAndLeavesNoTemporaryFile) {
    std::string nested = dir.File("deep/er");
    ::setenv("NIMBREL_CONFIG_DIR", nested.c_str(), 1);
    WriteSettingText("Init", std::string("K"), std::string("v"), "mavren.ini");
    EXPECT_EQ(ReadSettingText("Init", "K", "", "mavren.ini"), "v");
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(nested)) {
        (void)e;
        ++files;
    }
    // One entry means that the settings file is there and nothing else.
    EXPECT_EQ(files, 1);
}

// The file may hold saved passwords: a write never widens who may read it,
// whatever the umask, and a new file is the user's alone.
TEST_F(SettingsTest, WritesKeepTheFileModeAndMakeNewFilesPrivate) {
    // Umask 0 shows that a new file's 0600 doesn't depend on the umask. With 0644 and umask 077, a
    // replacement file would end up narrower unless the old mode were put back.
    struct Case {
        int existingMode;  // -1: no file yet
        mode_t umask;
        mode_t expected;
    } cases[] = {
        {-1, 022, 0600}, {-1, 0, 0600}, {0600, 022, 0600}, {0600, 0, 0600}, {0640, 022, 0640}, {0644, 077, 0644},
    };
    for (const auto& c : cases) {
        const std::string path = dir.File("mavren.ini");
        std::filesystem::remove(path);
        if (c.existingMode >= 0) {
            dir.Write("mavren.ini", "[Init]\nA=1\n");
            ::chmod(path.c_str(), static_cast<mode_t>(c.existingMode));
        }
        // The umask is process-wide, so it is restored right after the write, before an assertion
        // can leave the test.
        const mode_t saved = ::umask(c.umask);
        WriteSettingText("MAVREN Servers Status", std::string("Server1"), std::string("AURORA,1,-1,ADMIN,secret"),
                         "mavren.ini");
        ::umask(saved);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // The mask drops the file type bits that st_mode also holds.
        EXPECT_EQ(st.st_mode & 07777, c.expected) << std::oct << "mode " << c.existingMode << " umask " << c.umask;
        EXPECT_EQ(ReadSettingText("MAVREN Servers Status", "Server1", "", "mavren.ini"), "AURORA,1,-1,ADMIN,secret");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "a temporary file was left";
    }
}

// A write that would give the file the bytes it has leaves it alone (a
// window's place is saved at every hide); any other write, even one that
// only spells a key otherwise or mends the line ends, still rewrites it.
TEST_F(SettingsTest, OnlyAWriteThatChangesTheBytesRewritesTheFile) {
    struct Case {
        const char* name;
        const char* before;
        const char* key;
        const char* value;
        bool rewritten;
        const char* after;
    };
    const Case cases[] = {
        {"the same value", "[Init]\r\nRate=42\r\n", "Rate", "42", false, "[Init]\r\nRate=42\r\n"},
        {"another value", "[Init]\r\nRate=42\r\n", "Rate", "43", true, "[Init]\r\nRate=43\r\n"},
        {"the key spelled otherwise", "[Init]\nrate = 42\n", "Rate", "42", true, "[Init]\nRate=42\n"},
        {"mixed line ends", "[Init]\r\nRate=42\nOther=1\r\n", "Rate", "42", true,
         "[Init]\r\nRate=42\r\nOther=1\r\n"},
        {"a new key", "[Init]\nRate=42\n", "Other", "1", true, "[Init]\nRate=42\nOther=1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write("mavren.ini", c.before);
        struct stat before {}, after {};
        ASSERT_EQ(::stat(dir.File("mavren.ini").c_str(), &before), 0);
        WriteSettingText("Init", std::string(c.key), std::string(c.value), "mavren.ini");
        ASSERT_EQ(::stat(dir.File("mavren.ini").c_str(), &after), 0);
        // The inode number tells a replaced file from one left alone. The bytes can't, since they
        // are the same either way when the value doesn't change.
        EXPECT_EQ(after.st_ino != before.st_ino, c.rewritten);
        EXPECT_EQ(dir.Read("mavren.ini"), c.after);
    }
}

TEST_F(SettingsTest, FileNameWithFolderIsUsedAsGiven) {
    testing::TempDir other;
    other.Write("SCREENS.TXT", "[Screens]\nLine7=Insert disc %u%r\n");
    EXPECT_EQ(ReadSettingText("Screens", "Line7", "", other.File("SCREENS.TXT")), "Insert disc %u%r");
}

}  // namespace
}  // namespace nimbrel
