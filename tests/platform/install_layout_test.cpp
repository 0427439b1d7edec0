#include "platform/install_layout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/common/temp_dir.h"

namespace nimbrel::platform {
namespace {

namespace fs = std::filesystem;

// A prefix laid out as `cmake --install` lays it out (folders from the build).
class InstallLayoutTest : public ::testing::Test {
protected:
    fs::path Prefix() const { return dir.Path(); }
    fs::path BinDir() const { return Prefix() / NIMBREL_TEST_BINDIR; }
    fs::path Put(const fs::path& path) const {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
        return path;
    }
    testing::TempDir dir;
};

TEST_F(InstallLayoutTest, InstalledProgramFindsThePrivateLibraryAndData) {
    fs::create_directories(BinDir());
    fs::path library = Put(Prefix() / NIMBREL_TEST_PRIVATE_LIBDIR / "libx.so");
    fs::path page = Put(Prefix() / NIMBREL_TEST_DATADIR / "help" / "page.html");
    EXPECT_EQ(FirstExisting(PrivateLibraryCandidates(BinDir(), "libx.so")), library);
    EXPECT_EQ(FirstExisting(DataFileCandidates(BinDir(), "help/page.html")), page);
}

TEST_F(InstallLayoutTest, FileBesideTheProgramWins) {
    // The build tree keeps the library next to the programs.
    Put(Prefix() / NIMBREL_TEST_PRIVATE_LIBDIR / "libx.so");
    fs::path beside = Put(BinDir() / "libx.so");
    EXPECT_EQ(FirstExisting(PrivateLibraryCandidates(BinDir(), "libx.so")), beside);
}

TEST_F(InstallLayoutTest, MissingFileNamesWhereItWasExpectedFirst) {
    fs::create_directories(BinDir());
    EXPECT_EQ(FirstExisting(PrivateLibraryCandidates(BinDir(), "libx.so")), BinDir() / "libx.so");
    // Without a known program folder only the loader's own search is left.
    EXPECT_EQ(FirstExisting(PrivateLibraryCandidates({}, "libx.so")), fs::path("libx.so"));
}

// Only the build's own program folder counts as the build tree; a program
// anywhere else is installed and must not write beside itself.
TEST_F(InstallLayoutTest, OnlyTheBuildsProgramFolderIsTheBuildTree) {
    fs::create_directories(BinDir());
    const fs::path build = NIMBREL_TEST_BUILD_PROGRAM_DIR;
    struct Case {
        fs::path folder;
        bool expected;
    } cases[] = {
        {build, true},
        {build / ".." / build.filename(), true},
        {BinDir(), false},
        {"/usr/bin", false},
        {{}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(RunsFromBuildTree(c.folder), c.expected) << c.folder;
}

}  // namespace
}  // namespace nimbrel::platform
