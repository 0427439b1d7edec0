// Helpers shared by the FUSE tests: temporary folders, whether FUSE can be
// used here, and a last-resort lazy unmount.
#pragma once

#include <string>

namespace nimbrel::sim::testing {

// Empty string when FUSE can be mounted here, else why not.
std::string FuseUnavailableReason();

// A fresh folder under the temporary folder; removed by RemoveTree.
std::string MakeTempFolder(const std::string& stem);
void RemoveTree(const std::string& path);

// Lazily unmounts `path` if anything is mounted there; never fails.
void ForceUnmount(const std::string& path);
// True when `path` is the top of a FUSE mount.
bool IsFuseMount(const std::string& path);

std::string ReadWholeFile(const std::string& path);

}  // namespace nimbrel::sim::testing
