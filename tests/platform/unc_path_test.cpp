/*
 * Checks how network paths, written as \\server\share or with a drive letter, are turned into
 * local folders. Each test passes paths through the fixture's Resolve and compares one string that
 * holds either the folder or the error number. The shares root comes from the environment or the
 * settings file, drive letters from the settings file, and the tests change these between calls.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include "common/settings.h"
#include "platform/unc_path.h"
#include "tests/common/temp_dir.h"

namespace nimbrel::platform {
namespace {

class UncPathTest : public ::testing::Test {
protected:
    // The root ends in a slash on purpose: the expected paths contain a single one.
    void SetUp() override {
        ::setenv("NIMBREL_CONFIG_DIR", dir.Path().c_str(), 1);
        ::setenv("NIMBREL_SHARES_ROOT", "/srv/shares/", 1);
    }
    void TearDown() override {
        ::unsetenv("NIMBREL_SHARES_ROOT");
        ::unsetenv("NIMBREL_CONFIG_DIR");
    }
    // Folds both outcomes into one string, so ENOENT appears as "<2>" on Linux. The error is reset
    // first to keep an earlier call's number out of the result.
    std::string Resolve(const std::string& p) {
        error = 0;
        auto r = ResolveNetworkPath(p, error);
        return r ? *r : "<" + std::to_string(error) + ">";
    }
    testing::TempDir dir;
    int error = 0;
};

TEST_F(UncPathTest, SharesAndDrivesMapOntoFolders) {
    EXPECT_EQ(Resolve("\\\\ALPHA\\SYS\\$NETMGT$.QDX"), "/srv/shares/ALPHA/SYS/$NETMGT$.QDX");
    EXPECT_EQ(Resolve("\\\\ALPHA\\SYS\\ADMIN\\\\SCREENS.TXT"), "/srv/shares/ALPHA/SYS/ADMIN/SCREENS.TXT");
    EXPECT_EQ(Resolve("//BETA/SYS/./x"), "/srv/shares/BETA/SYS/x");
    // No folder is set for drive F yet; once DriveF is written the same path resolves, with the
    // drive letter in either case.
    EXPECT_EQ(Resolve("F:\\$NETMGT$.QDX"), "<" + std::to_string(ENOENT) + ">");
    WriteSettingText("Network", "DriveF", "/mnt/alpha", "mavren.ini");
    EXPECT_EQ(Resolve("f:\\$NETMGT$.QDX"), "/mnt/alpha/$NETMGT$.QDX");
}

TEST_F(UncPathTest, PathsThatWouldLeaveTheirShareAreRefused) {
    // "a\..\b" would stay inside its share and is refused all the same.
    for (const char* p : {"\\\\..\\SYS\\f", "\\\\ALPHA\\..\\f", "\\\\ALPHA\\SYS\\..\\..\\etc\\passwd",
                          "\\\\ALPHA\\SYS\\a\\..\\b", "F:\\..\\x"}) {
        // With the drive mapped, "F:\..\x" is refused for its ".." and not for an unknown drive.
        WriteSettingText("Network", "DriveF", "/mnt/alpha", "mavren.ini");
        EXPECT_EQ(Resolve(p), "<" + std::to_string(EACCES) + ">") << p;
    }
    for (const char* p : {"\\\\ALPHA", "relative\\file", "/etc/passwd", ""})
        EXPECT_EQ(Resolve(p), "<" + std::to_string(EINVAL) + ">") << p;
}

TEST_F(UncPathTest, SharesRootFromTheSettingsWhenTheEnvironmentHasNone) {
    ::unsetenv("NIMBREL_SHARES_ROOT");
    EXPECT_EQ(Resolve("\\\\ALPHA\\SYS\\f"), "<" + std::to_string(ENOENT) + ">");
    WriteSettingText("Network", "SharesRoot", "/run/nimbrel", "mavren.ini");
    EXPECT_EQ(Resolve("\\\\ALPHA\\SYS\\f"), "/run/nimbrel/ALPHA/SYS/f");
}

}  // namespace
}  // namespace nimbrel::platform
