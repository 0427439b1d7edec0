/*
 * Checks the reading of one-line secrets from files and the wiping of a secret after use. Good
 * contents are written into a temporary folder and must come back as their first line, without its
 * line end. Paths that are no small regular file must raise a RaisedError carrying an errno
 * number, the caller's source name and the path. The wipe test looks at the string's old storage,
 * not just at its length.
 */
#include "common/secret_file.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/error.h"
#include "tests/common/temp_dir.h"

namespace nimbrel {
namespace {

struct GoodCase {
    const char* name;
    std::string content;
    std::string expected;
};

class SecretFileGood : public ::testing::TestWithParam<GoodCase> {};

TEST_P(SecretFileGood, FirstLineWithoutItsEnd) {
    testing::TempDir dir;
    dir.Write("pw", GetParam().content);
    EXPECT_EQ(ReadSecretFile(dir.File("pw"), "test"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Lines, SecretFileGood,
                         ::testing::Values(GoodCase{"lf", "NIMBREL\nsecond\n", "NIMBREL"},
                                           GoodCase{"crlf", "NIMBREL\r\n", "NIMBREL"},
                                           GoodCase{"no_line_end", "NIMBREL", "NIMBREL"},
                                           GoodCase{"blanks_kept", " a b \n", " a b "},
                                           GoodCase{"at_the_limit", std::string(kSecretFileLimit, 'x'),
                                                    std::string(kSecretFileLimit, 'x')}),
                         [](const auto& info) { return info.param.name; });

// Each of these once passed as an empty or endless secret.
TEST(SecretFile, RefusesWhatIsNotASmallRegularFile) {
    testing::TempDir dir;
    // One byte past the limit is refused, while the at_the_limit case, exactly kSecretFileLimit
    // bytes without a line end, is still read in full.
    dir.Write("big", std::string(kSecretFileLimit + 1, 'x'));
    ::mkfifo(dir.File("fifo").c_str(), 0600);
    // The FIFO has no writer, so a reader that simply opened it would block and hang the test
    // instead of failing it.
    struct Case {
        std::string path;
        int number;
    } cases[] = {
        {"/dev/zero", EINVAL},
        {dir.Path(), EINVAL},
        {dir.File("fifo"), EINVAL},
        {dir.File("missing"), ENOENT},
        {dir.File("big"), EFBIG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            ReadSecretFile(c.path, "nimbrel");
            // Reached only when the read returned normally, which is a failure for every path in
            // the table.
            ADD_FAILURE() << "read";
        } catch (const RaisedError& e) {
            EXPECT_EQ(e.Number(), c.number);
            EXPECT_EQ(e.Source(), "nimbrel");
            EXPECT_NE(e.Description().find(c.path), std::string::npos) << e.Description();
        }
    }
}

TEST(SecretFile, WipeClearsTheBytes) {
    std::string secret = "NIMBREL";
    // Taken before the wipe, because afterwards the string is empty and no longer tells where its
    // seven bytes were.
    const char* data = secret.data();  // small-string buffer stays in place
    WipeSecret(secret);
    EXPECT_TRUE(secret.empty());
    EXPECT_EQ(std::string(data, 7), std::string(7, '\0'));
}

}  // namespace
}  // namespace nimbrel
