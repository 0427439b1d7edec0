/*
 * Keeps one record per Ethernet address: a known server is overwritten in place, a new one is
 * appended, so an index stays valid until the table is cleared.
 */
#include "ipsetter/found_servers.h"

#include <algorithm>

namespace nimbrel::ipsetter {

namespace {

// Zero-fills first so a shorter name leaves no old bytes behind; a name of 16 bytes or more fills
// the field with no ending zero.
void CopyName(std::array<std::uint8_t, 16>& field, const std::string& bytes) {
    field.fill(0);
    std::copy_n(bytes.begin(), std::min(bytes.size(), field.size()), field.begin());
}

}  // namespace

int FoundServerTable::Find(const datagram::EthernetAddress& ethernet) const {
    for (std::size_t i = 0; i < records_.size(); ++i)
        if (records_[i].ethernet == ethernet) return static_cast<int>(i);
    return -1;
}

int FoundServerTable::AddOrUpdate(const datagram::ServerDescription& d, bool& isNew) {
    int i = Find(d.header.ethernet);
    isNew = i < 0;
    if (isNew) {
        // Checked before the append, so a refused server leaves the table unchanged, with isNew
        // true.
        if (Count() >= kCapacity) return -1;
        records_.emplace_back();
        i = Count() - 1;
    }
    FoundServer& r = records_[static_cast<std::size_t>(i)];
    r.version = d.header.version;
    r.ipAddress = d.ipAddress;
    r.ipMask = d.ipMask;
    r.router = d.header.version == 1 ? datagram::Ipv4Address{} : d.router;
    CopyName(r.serverName, d.serverName);
    CopyName(r.domainName, d.domainName);
    r.ethernet = d.header.ethernet;
    return i;
}

}  // namespace nimbrel::ipsetter
