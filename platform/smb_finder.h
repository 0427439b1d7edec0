// Servers the smb network client lists besides the configured ones: a layer
// above the platform (the datagram search) plugs its search in here, so the
// client's enumeration names servers that no NetBIOS browsing shows.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace nimbrel::platform {

struct FoundSmbServer {
    std::string name;
    std::string address;  // numeric; the session's port is SmbPort
    std::string comment;
};

// The comment of a server named in SmbServers: the administrator listed it
// as a Nimbrel server, and the search keeps servers whose comment starts
// with "Nimbrel v" (the library reads no comments itself).
inline constexpr const char* kConfiguredServerComment = "Nimbrel v? (SmbServers)";

using SmbServerFinder = std::function<std::vector<FoundSmbServer>()>;

// Replaces the finder (an empty one: none).
void SetSmbServerFinder(SmbServerFinder finder);
// The finder's servers; none without a finder.
std::vector<FoundSmbServer> FindSmbServers();

}  // namespace nimbrel::platform
