// The home directory of a new user: the typed path made into the stored one,
// and the folders above it created on the share.
#include <gtest/gtest.h>

#include <filesystem>

#include "admin/core/home_directory.h"
#include "common/error.h"
#include "common/trace.h"
#include "tests/common/temp_dir.h"

namespace nimbrel::testing {
namespace {

using namespace nimbrel::admin;
using Names = std::vector<std::string>;

struct PlanCase {
    const char* name;
    const char* typed;
    const char* path;
    Names folders;
};

class HomePlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(HomePlan, StoredPathAndFolders) {
    const auto plan = PlanHomeDirectory("ALPHA", GetParam().typed);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->path, GetParam().path);
    EXPECT_EQ(plan->folders, GetParam().folders);
}

INSTANTIATE_TEST_SUITE_P(
    Typed, HomePlan,
    ::testing::Values(PlanCase{"FolderCreatedNameCut", "VOL1:USERS\\ACCOUNTING", "VOL1:\\USERS\\ACCOUNTI", {"\\\\ALPHA\\VOL1\\USERS"}},
                      PlanCase{"AtTheRoot", "SYS:\\JOE", "SYS:\\JOE", {}},
                      PlanCase{"TwoFoldersUpperCased", "SYS:\\home\\dept\\averylongname", "SYS:\\HOME\\DEPT\\AVERYLON",
                               {"\\\\ALPHA\\SYS\\HOME", "\\\\ALPHA\\SYS\\HOME\\DEPT"}},
                      // The volume stays as typed; the rest is upper-cased.
                      PlanCase{"VolumeAsTyped", "sys:joe", "sys:\\JOE", {}},
                      PlanCase{"VolumeOnly", "SYS:", "SYS:\\", {}},
                      // The code page's upper case, as the user's name gets it; cut by characters, not bytes.
                      PlanCase{"AccentedLettersUpperCased", "SYS:\\josé", "SYS:\\JOSÉ", {}},
                      PlanCase{"CutByCharacters", "SYS:\\équipe\\élémentaire", "SYS:\\ÉQUIPE\\ÉLÉMENTA",
                               {"\\\\ALPHA\\SYS\\ÉQUIPE"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HomePlanRefused, TextWithoutVolume) {
    EXPECT_FALSE(PlanHomeDirectory("ALPHA", "HOME\\JOE"));
    EXPECT_FALSE(PlanHomeDirectory("ALPHA", ":\\JOE"));
    EXPECT_FALSE(PlanHomeDirectory("ALPHA", ""));
}

TEST(HomeFolders, MissingFoldersAreCreatedOthersKept) {
    ResetTraceForTests();
    TempDir dir;
    ::setenv("NIMBREL_SHARES_ROOT", dir.Path().c_str(), 1);
    std::filesystem::create_directories(dir.Path() + "/ALPHA/SYS/HOME");
    const auto plan = PlanHomeDirectory("ALPHA", "SYS:HOME\\DEPT\\JOE");
    ASSERT_TRUE(plan);
    EXPECT_EQ(CreateHomeFolders(*plan), Names{"\\\\ALPHA\\SYS\\HOME\\DEPT"});
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() + "/ALPHA/SYS/HOME/DEPT"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/ALPHA/SYS/HOME/DEPT/JOE"));  // the home folder itself is not made here
    EXPECT_TRUE(CreateHomeFolders(*plan).empty());

    // A share that is not there: the error names the folder.
    const auto missing = PlanHomeDirectory("NOSUCH", "SYS:HOME\\JOE");
    try {
        CreateHomeFolders(*missing);
        ADD_FAILURE() << "no error";
    } catch (const RaisedError& e) {
        EXPECT_NE(e.Description().find("\\\\NOSUCH\\SYS\\HOME"), std::string::npos) << e.Description();
    }
    ResetTraceForTests();
    ::unsetenv("NIMBREL_SHARES_ROOT");
}

}  // namespace
}  // namespace nimbrel::testing
