// The process's limit on open files: a scenario of many servers needs one
// socket each, past the usual soft limit of 1024.
#pragma once

#include <cstddef>
#include <string>

namespace nimbrel::sim {

// Descriptors kept free beside the servers' sockets: FUSE, the provider, the
// control socket, logs.
inline constexpr std::size_t kSpareDescriptors = 64;

// Raises the soft RLIMIT_NOFILE towards `needed` (never above the hard limit,
// never lowering it). Returns the soft limit in effect afterwards.
std::size_t RaiseOpenFileLimit(std::size_t needed);

// What to tell when a socket could not be made for lack of descriptors:
// which limit it hit and its values.
std::string OpenFileLimitText(int error);

}  // namespace nimbrel::sim
