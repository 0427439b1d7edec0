/*
 * Hands the smb client a callback that runs the datagram search and lists the servers with a
 * usable address; builds without the workstation address install nothing.
 */
#include "network/datagram_finder.h"

#include "platform/smb_finder.h"
#ifdef NIMBREL_HAVE_WORKSTATION_ADDRESS
#include "datagram/search.h"
#include "platform/udp_settings.h"
#endif

namespace nimbrel {

void UseDatagramSearchForSmbServers() {
#ifdef NIMBREL_HAVE_WORKSTATION_ADDRESS
    platform::SetSmbServerFinder([] {
        std::vector<platform::FoundSmbServer> found;
        // Settings are read inside the callback, so each search uses the current ones.
        const auto result = datagram::FindServersWithin(platform::ReadDatagramSettings(), kDatagramSearchMs);
        for (const auto& server : result.servers)
            if (datagram::HasUsableAddress(server))
                found.push_back({server.name, datagram::IpAddressText(server.address), kDatagramFoundComment});
        return found;
    });
#endif
}

}  // namespace nimbrel
