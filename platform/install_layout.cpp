/*
 * Works out where a file that belongs to the suite may lie and picks the first place that exists.
 * The candidate functions only join paths and do not look at the disk; FirstExisting does that
 * afterwards. File system errors are taken as error codes, so an unreadable place counts as
 * unknown or absent instead of raising an exception.
 */
#include "platform/install_layout.h"

namespace nimbrel::platform {

namespace {

// NIMBREL_PRIVATE_LIBDIR_FROM_BINDIR and NIMBREL_DATADIR_FROM_BINDIR come
// from the install directories (packaging/layout.cmake), NIMBREL_BUILD_PROGRAM_DIR
// from the build.

std::vector<std::filesystem::path> Candidates(const std::filesystem::path& programFolder, const std::string& name,
                                              const char* installedFromBinDir) {
    // Without a program folder only the bare name is left, which is then looked up from the
    // current directory.
    if (programFolder.empty()) return {std::filesystem::path(name)};
    // Normalising removes ".." by text alone. With "../lib" as the installed part, a program in
    // /opt/s/bin looks for f in /opt/s/bin/f and then /opt/s/lib/f.
    return {programFolder / name, (programFolder / installedFromBinDir / name).lexically_normal()};
}

}  // namespace

std::filesystem::path ProgramFolder() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

std::vector<std::filesystem::path> PrivateLibraryCandidates(const std::filesystem::path& programFolder,
                                                            const std::string& fileName) {
    return Candidates(programFolder, fileName, NIMBREL_PRIVATE_LIBDIR_FROM_BINDIR);
}

std::vector<std::filesystem::path> DataFileCandidates(const std::filesystem::path& programFolder,
                                                      const std::string& relativePath) {
    return Candidates(programFolder, relativePath, NIMBREL_DATADIR_FROM_BINDIR);
}

bool RunsFromBuildTree(const std::filesystem::path& programFolder) {
    if (programFolder.empty()) return false;
    std::error_code ec;
    // Compares the folders themselves, not their spelling, so a path through a symbolic link still
    // matches. A folder that does not exist sets ec and gives false.
    return std::filesystem::equivalent(programFolder, NIMBREL_BUILD_PROGRAM_DIR, ec) && !ec;
}

std::filesystem::path FirstExisting(const std::vector<std::filesystem::path>& candidates) {
    for (const auto& c : candidates) {
        std::error_code ec;
        if (std::filesystem::exists(c, ec)) return c;
    }
    return candidates.empty() ? std::filesystem::path() : candidates.front();
}

}  // namespace nimbrel::platform
