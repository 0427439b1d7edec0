// Secrets (passwords) read from files: the first line of a regular file of
// bounded size. A device, a folder or a FIFO is refused, so /dev/zero cannot
// grow without end and an unreadable file never passes as an empty secret.
#pragma once

#include <cstddef>
#include <string>

namespace nimbrel {

// Longest secret file read; a password is far shorter.
inline constexpr std::size_t kSecretFileLimit = 4096;

// The first line of `path` without its line end (LF or CR LF). Raises
// RaisedError (errno space, source `source`) naming the file and the reason
// when it is not a readable regular file or is larger than kSecretFileLimit.
std::string ReadSecretFile(const std::string& path, const std::string& source);

// Overwrites a secret's bytes before its memory is given back.
void WipeSecret(std::string& secret);

}  // namespace nimbrel
