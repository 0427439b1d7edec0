// Where the suite's own files are, found from the running program: in the
// build tree they sit beside it, in an installed suite in its private lib
// folder and its share folder (the same relative path under any prefix).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace nimbrel::platform {

// Folder of the running executable (from /proc/self/exe); empty when unknown.
std::filesystem::path ProgramFolder();

// Where a private file of the suite may be, best first, for a program in
// programFolder: beside the program, then the installed location.
std::vector<std::filesystem::path> PrivateLibraryCandidates(const std::filesystem::path& programFolder,
                                                            const std::string& fileName);
std::vector<std::filesystem::path> DataFileCandidates(const std::filesystem::path& programFolder,
                                                      const std::string& relativePath);

// Whether programFolder is the folder this build puts its programs in. Any
// other folder is an installed program's, which is no place to write in.
bool RunsFromBuildTree(const std::filesystem::path& programFolder);

// The first candidate that exists; the first candidate when none does (so an
// error can name where the file was expected).
std::filesystem::path FirstExisting(const std::vector<std::filesystem::path>& candidates);

}  // namespace nimbrel::platform
