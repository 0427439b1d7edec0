// The datagram search as the smb network client's finder: servers that
// answer the broadcast find request are enumerated on the Microsoft side.
#pragma once

#include <string>

namespace nimbrel {

// What the enumeration gives such a server as its comment: the answer
// carries no software version, and the search's list keeps servers whose
// comment starts with "Nimbrel v".
constexpr const char* kDatagramFoundComment = "Nimbrel v? (datagram search)";
// How long the search waits for answers.
constexpr int kDatagramSearchMs = 1000;

// Installs the finder (once is enough; again does no harm).
void UseDatagramSearchForSmbServers();

}  // namespace nimbrel
