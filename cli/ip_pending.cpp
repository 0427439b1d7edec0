/*
 * Keeps one settings entry per server, with the Ethernet address as key and five texts joined by
 * '|' as value. The kFields table drives writing, comparing and printing, while ReadPendingIp
 * takes the parts apart by position. An entry lasts until ForgetPendingIp is called, which
 * ReadPendingIp does itself once the server's current values match.
 */
#include "cli/ip_pending.h"

#include <vector>

#include "common/settings.h"
#include "common/trace.h"

namespace nimbrel::cli {

namespace {

constexpr const char* kSection = "CLI Pending IP";

// The lambdas in the table capture nothing, so they convert to this plain function pointer.
struct Field {
    const char* label;
    std::string (*text)(const datagram::ServerDescription&);
};

// The order is also the stored format: ReadPendingIp expects these fields as parts 0 to 4. Adding
// or moving a field means changing that function and its count of five, and entries already stored
// would no longer fit.
const Field kFields[] = {
    {"ip", [](const datagram::ServerDescription& d) { return datagram::IpAddressText(d.ipAddress); }},
    {"mask", [](const datagram::ServerDescription& d) { return datagram::IpAddressText(d.ipMask); }},
    {"router",
     [](const datagram::ServerDescription& d) {
         // The dash holds the router's place, so the entry still has five parts.
         return d.header.version < 2 ? std::string("-") : datagram::IpAddressText(d.router);
     }},
    {"name", [](const datagram::ServerDescription& d) { return d.serverName; }},
    {"domain", [](const datagram::ServerDescription& d) { return d.domainName; }},
};

const std::string& File() { return GetProgramIdentity().settingsFile; }

std::vector<std::string> Split(const std::string& text) {
    // Every field, the empty last one (a server without a domain) too.
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == '|') parts.emplace_back();
        else parts.back() += c;
    }
    return parts;
}

bool SameSettings(const datagram::ServerDescription& a, const datagram::ServerDescription& b) {
    // Comparing texts instead of raw values leaves the router out below version 2, where both
    // sides give "-".
    for (const auto& f : kFields)
        if (f.text(a) != f.text(b)) return false;
    return true;
}

}  // namespace

std::optional<datagram::ServerDescription> ReadPendingIp(const datagram::ServerDescription& current) {
    const std::string key = datagram::EthernetAddressText(current.header.ethernet);
    const auto parts = Split(ReadSettingText(kSection, key, "", File()));
    // A missing entry reads as empty text, which Split returns as one empty part, so it ends here
    // too.
    if (parts.size() != 5) return std::nullopt;
    // Starting from the current description carries over the header, whose version decides how the
    // router is treated in the comparison below.
    datagram::ServerDescription d = current;
    auto ip = datagram::ParseIpAddress(parts[0]);
    auto mask = datagram::ParseIpAddress(parts[1]);
    auto router = datagram::ParseIpAddress(parts[2]);
    if (!ip || !mask) return std::nullopt;
    d.ipAddress = *ip;
    d.ipMask = *mask;
    // A router text that does not parse keeps the current router, unlike a bad address or mask,
    // which discards the whole entry.
    if (router) d.router = *router;
    d.serverName = parts[3];
    d.domainName = parts[4];
    if (SameSettings(d, current)) {
        ForgetPendingIp(current.header.ethernet);
        return std::nullopt;
    }
    return d;
}

void WritePendingIp(const datagram::ServerDescription& sent) {
    std::string value;
    // The separator depends on value being non-empty, so the first field must always give some
    // text; otherwise the entry would come out one part short.
    for (const auto& f : kFields) value += (value.empty() ? "" : "|") + f.text(sent);
    WriteSettingText(kSection, datagram::EthernetAddressText(sent.header.ethernet), value, File());
}

void ForgetPendingIp(const datagram::EthernetAddress& ethernet) {
    const std::string key = datagram::EthernetAddressText(ethernet);
    // Looking first avoids a write to the settings file when nothing is stored for this server.
    if (!ReadSettingText(kSection, key, "", File()).empty())
        WriteSettingText(kSection, key, std::nullopt, File());
}

std::string SettingsText(const datagram::ServerDescription& values) {
    std::string text;
    for (const auto& f : kFields) {
        if (std::string(f.label) == "router" && values.header.version < 2) continue;
        const std::string value = f.text(values);
        text += (text.empty() ? "" : ", ") + std::string(f.label) + " " + (value.empty() ? "-" : value);
    }
    return text;
}

std::string PendingWarning(const datagram::ServerDescription& pending, const datagram::ServerDescription& wanted) {
    std::string changes;
    for (const auto& f : kFields)
        if (f.text(pending) != f.text(wanted))
            changes += (changes.empty() ? "" : ", ") + std::string(f.label) + " " + f.text(pending) + " -> " + f.text(wanted);
    return "settings sent earlier are pending until the server reboots (" + SettingsText(pending) +
           "); they are kept, and this call changes " + (changes.empty() ? "none of them" : changes);
}

}  // namespace nimbrel::cli
