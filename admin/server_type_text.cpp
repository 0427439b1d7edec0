/*
 * Composes the text that describes a logged-in server, such as "Nimbrel  v4.10c  ncp, smb" for
 * version 4103 and protocol flags 3. SetServerTypeText takes the version from
 * LastServerInformation but the flags from the server's own record, so it must be called right
 * after the information of that same server was read.
 */
#include "admin/server_type_text.h"

#include "admin/admin_state.h"
#include "common/trace.h"
#include "netmgt/server_requests.h"
#include "netmgt/server_table.h"
#include "network/network_state.h"

namespace nimbrel::admin {

namespace {

std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string VersionText(std::int16_t version) {
    // Digits taken as integers: 4105 must read 4.10e, not a rounded 4.11e.
    const int b = version < 0 ? 0 : version;
    const int hundredths = b / 10;
    std::string text = std::to_string(hundredths / 100) + ".";
    const int minor = hundredths % 100;
    if (minor < 10) text += '0';
    text += std::to_string(minor);
    // The last digit is a letter counted from a: 5 gives e, and 0 adds nothing.
    if (b % 10 != 0) text += static_cast<char>('a' + b % 10 - 1);
    return text;
}

std::string ProtocolListText(std::int16_t flags) {
    std::string list = "  ";
    if (flags & 1) {
        list += "ncp";
        // The comma depends on whether a higher bit is set: flags 17 give "ncp, web", flags 1 just
        // "ncp".
        if (flags & ~1) list += ", ";
    }
    if (flags & 2) {
        list += "smb";
        if (flags & ~3) list += ", ";
    }
    if (flags & 16) list += "web";
    return list;
}

void SetServerTypeText(std::int16_t index) {
    TraceScope trace("NetWareCalls", "SetServerTypeText");
    const ServerStructureElement& record = ServerRecord(index);
    // The table grows on demand, so the index need not be covered beforehand.
    if (ServerInfoTable.size() <= static_cast<std::size_t>(index)) SizeServerInfoTable(static_cast<std::size_t>(index));
    ServerInfoEntry& entry = ServerInfoTable[static_cast<std::size_t>(index)];
    entry.Version = LastServerInformation.Version;
    entry.Features = LastServerInformation.Features;
    entry.Protocols = LastServerInformation.Protocols;
    entry.ServerTypeText = Trim("Nimbrel  v" + VersionText(entry.Version)) + ProtocolListText(record.ProtocolFlags);
}

}  // namespace nimbrel::admin
