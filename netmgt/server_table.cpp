/*
 * Holds the process-wide table of servers and derives from it a separate list of those now
 * connected. Both vectors start with one unused entry, so index 1 is the first server. The
 * connected list holds copies, so a later change in the table shows there only after it is
 * recorded again.
 */
#include "netmgt/server_table.h"

#include "common/codepage.h"
#include "common/trace.h"

namespace nimbrel {

std::vector<ServerStructureElement> ServerStructure(1);
std::int16_t ServerCount = 0;
std::int16_t CurrentHandle = 0;
std::vector<ConnectedServerRecord> ConnectedServers(1);
std::int16_t ConnectedServerCount = 0;

namespace {

constexpr std::size_t kConnectedUserNameLength = 48;

// Cut or filled with blanks to exactly 48 characters.
std::string FixedUserName(const std::string& name) {
    std::string out = Utf8Left(name, kConnectedUserNameLength);
    // The cut has to come first: the subtraction is unsigned, and a name over 48 characters would
    // wrap it to a huge fill.
    out.append(kConnectedUserNameLength - Utf8Length(out), ' ');
    return out;
}

}  // namespace

std::int16_t NetMgt_Init_ServerStructureElement(std::int16_t index, const std::string& name, std::int16_t protocol,
                                                bool grow) {
    TracePush("NetWFunc", "NetMgt_Init_ServerStructureElement");
    if (index >= 1) {
        auto slot = static_cast<std::size_t>(index);
        // Resizes to exactly slot + 1, so an index below the current end drops the entries above
        // it; ServerCount is left to the caller.
        if (grow) ServerStructure.resize(slot + 1);
        if (slot < ServerStructure.size()) {
            // UserName, Password, ProtocolHandle and the remaining fields keep what the slot held
            // before.
            ServerStructureElement& e = ServerStructure[slot];
            e.ServerName = name;
            e.Status = 0;
            e.ConnectionHandle = 0;
            e.Protocol = protocol;
            e.Version = kVersionUnknown;
        }
    }
    TracePop();
    return 0;
}

void NetMgt_RecordCurrentConnectedServers() {
    TracePush("NetWFunc", "NetMgt_RecordCurrentConnectedServers");
    ConnectedServers.assign(1, ConnectedServerRecord{});
    ConnectedServerCount = 0;
    // ServerCount is kept apart from the vector's size, so both bound the loop.
    for (std::int16_t i = 1; i <= ServerCount && static_cast<std::size_t>(i) < ServerStructure.size(); ++i) {
        const ServerStructureElement& e = ServerStructure[static_cast<std::size_t>(i)];
        // Status -1 marks a connected server; a freshly initialised entry has 0 and is passed
        // over.
        if (e.Status != -1) continue;
        ConnectedServers.push_back({e.ServerName, FixedUserName(e.UserName), e.ProtocolHandle});
        ++ConnectedServerCount;
    }
    TracePop();
}

void ResetServerTableForTests() {
    ServerStructure.assign(1, ServerStructureElement{});
    ServerCount = 0;
    CurrentHandle = 0;
    ConnectedServers.assign(1, ConnectedServerRecord{});
    ConnectedServerCount = 0;
}

}  // namespace nimbrel
