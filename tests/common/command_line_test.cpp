/*
 * Runs one parameterized test over a table of argument lists and compares both the returned status
 * and the exact text written to the stream. A list that asks for nothing must give no status and
 * leave the stream empty.
 */
#include "common/command_line.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/version.h"

namespace nimbrel {
namespace {

struct Case {
    const char* name;
    std::vector<std::string> args;
    std::optional<int> status;
    std::string out;
};

class AnswerHelpOrVersionTest : public ::testing::TestWithParam<Case> {};

TEST_P(AnswerHelpOrVersionTest, AnswersOnlyWhatIsAsked) {
    const Case& c = GetParam();
    std::ostringstream out;
    EXPECT_EQ(AnswerHelpOrVersion(c.args, "Tarlow", "Usage: Tarlow", out), c.status);
    EXPECT_EQ(out.str(), c.out);
}

// Taken from SuiteVersion, so a new version number needs no change in the table.
const std::string kVersion = std::string("Tarlow ") + SuiteVersion() + "\n";

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Arguments, AnswerHelpOrVersionTest,
    ::testing::Values(Case{"none", {}, std::nullopt, ""},
                      Case{"other_options", {"-platform", "offscreen", "/LOG"}, std::nullopt, ""},
                      Case{"help", {"--help"}, 0, "Usage: Tarlow\n"},
                      Case{"short_help", {"-h"}, 0, "Usage: Tarlow\n"},
                      Case{"version", {"--version"}, 0, kVersion},
                      Case{"first_asked_wins", {"-style", "fusion", "--version", "--help"}, 0, kVersion},
                      Case{"after_double_dash_is_data", {"--", "--help"}, std::nullopt, ""},
                      Case{"no_prefix_match", {"--helpme", "--versions"}, std::nullopt, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nimbrel
