/*
 * Fills the server table in one of two ways: from the entries saved in the settings file,
 * connecting again where an entry was logged in, or from a search result, carrying over the logins
 * held in ConnectedServers. Both ways first wipe the old tables through SizeTables and end with
 * ServerCount equal to the number of records. Records count from 1; element 0 stands for no
 * server. The search path makes no new login, so the connected servers must be recorded before it
 * runs, as the window's refresh does.
 */
#include "admin/server_list_building.h"

#include <cctype>
#include <cstdlib>

#include "admin/admin_state.h"
#include "admin/half_login.h"
#include "admin/server_type_text.h"
#include "common/error.h"
#include "common/settings.h"
#include "common/trace.h"
#include "netmgt/channel.h"
#include "netmgt/server_requests.h"
#include "netmgt/server_table.h"
#include "network/connect.h"
#include "network/network_state.h"
#include "platform/nwcalls.h"
#include "platform/nwcalls_abi.h"

namespace nimbrel::admin {

namespace {

// The number at the start of a text (blanks skipped), 0 when there is none.
int LeadingNumber(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long value = 0;
    // The bound ends the loop once six significant digits are taken, so a damaged entry with a
    // long row of digits cannot overflow the value.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && value < 100000; ++i)
        value = value * 10 + (text[i] - '0');
    return static_cast<int>(negative ? -value : value);
}

// One element more than count, because rows are used as indexes from 1. The info entries are reset
// as well, so no type text of a former server shows up beside a new one.
void SizeTables(std::int16_t count) {
    ServerStructure.assign(static_cast<std::size_t>(count) + 1, ServerStructureElement{});
    SizeServerInfoTable(static_cast<std::size_t>(count));
    for (auto& entry : ServerInfoTable) entry = ServerInfoEntry{};
}

}  // namespace

void RestoreServerStatus(std::int16_t count, std::int16_t& restored) {
    restored = 0;
    std::int16_t j = 0;
    SizeTables(count);
    const std::string& file = GetProgramIdentity().settingsFile;
    // Every entry is read and the section deleted before the first login:
    // a program ended during a slow restore must not leave the passwords.
    std::vector<std::string> entries;
    for (std::int16_t i = 1; i <= count; ++i)
        entries.push_back(ReadSettingText(kSectionServersStatus, "Server" + std::to_string(i), "", file));
    WriteSettingText(kSectionServersStatus, std::nullopt, std::nullopt, file);
    // Empty entries and those with fewer than three commas are passed over without using up a
    // number, so the records stay without gaps and j cannot exceed count.
    for (std::string& entry : entries) {
        if (entry.empty()) continue;
        const std::size_t c1 = entry.find(',');
        // A missing comma is handed on to the later positions: npos + 1 wraps to 0, and a search
        // from there would find the first comma again.
        const std::size_t c2 = c1 == std::string::npos ? c1 : entry.find(',', c1 + 1);
        const std::size_t c3 = c2 == std::string::npos ? c2 : entry.find(',', c2 + 1);
        if (c3 == std::string::npos) continue;
        // The fourth comma is optional; without it the rest is the user name and the password is
        // empty. "ALPHA,2,-1,JOE,pw" has its commas at 5, 7, 10 and 14, which gives protocol 2,
        // status -1, user JOE and password pw. The password runs to the end, so it may itself
        // contain commas.
        const std::size_t c4 = entry.find(',', c3 + 1);
        ++j;
        ServerStructureElement& record = ServerStructure[static_cast<std::size_t>(j)];
        record.ServerName = entry.substr(0, c1);
        record.Protocol = static_cast<std::int16_t>(LeadingNumber(entry.substr(c1 + 1, c2 - c1 - 1)));
        // One unknown protocol gives up the whole list, not just this entry: with j at 0 the
        // tables shrink to element 0 below.
        if (record.Protocol != kProtocolNcp && record.Protocol != kProtocolSmb) {
            j = 0;
            break;
        }
        // Not yet known: the connect below reads the real version and refuses
        // old servers itself; a fixed old mark would refuse every saved login.
        record.Version = kVersionUnknown;
        // Two characters are enough for "-1"; after a single digit the second one is the comma,
        // where LeadingNumber stops.
        record.Status = static_cast<std::int16_t>(LeadingNumber(entry.substr(c2 + 1, 2)));
        if (record.Status == kTrue) {
            record.Protected = kTrue;
            record.UserName = entry.substr(c3 + 1, c4 == std::string::npos ? std::string::npos : c4 - c3 - 1);
            const std::string password = c4 == std::string::npos ? std::string() : entry.substr(c4 + 1);
            // Stays -1 when the connect raises an error before returning, so that case is treated
            // as a failed login below.
            std::int16_t result = -1;
            try {
                result = NetMgtConnect(j, record.ServerName, record.UserName, password, record.Status,
                                       record.ConnectionHandle);
                if (result == 0 && NetMgtGetServerInfo(j, record.ProtocolHandle) != 0) SetServerTypeText(j);
            } catch (const RaisedError& e) {
                LogLine("Restoring the login to " + record.ServerName + " failed: " + e.Description());
            }
            // A login that did not come back is not shown as one; a network
            // connection it made stays (the entry is protected).
            if (result != 0) EndHalfLogin(j, result == kResultNotOpen || record.ProtocolHandle != 0);
        } else {
            record.ConnectionHandle = 0;
            record.Status = kFalse;
        }
    }
    restored = j;
    ServerCount = j;
    // The tables were sized for all saved entries; the surplus of skipped ones is cut off here.
    ServerStructure.resize(static_cast<std::size_t>(j) + 1);
    SizeServerInfoTable(static_cast<std::size_t>(j));
}

void NetMgt_RefreshServerStructure_Admin(std::int16_t count, std::vector<std::string>& names,
                                         std::vector<std::int16_t>& protocols) {
    TraceScope trace("NetWFunc", "NetMgt_RefreshServerStructure_Admin");
    ServerCount = count;
    SizeTables(count);
    for (std::int16_t i = 1; i <= count; ++i)
        NetMgt_Init_ServerStructureElement(i, names[static_cast<std::size_t>(i)], protocols[static_cast<std::size_t>(i)],
                                           false);
    // Indexed like ConnectedServers, from 1; marks the old logins that found their row again.
    std::vector<bool> kept(static_cast<std::size_t>(ConnectedServerCount) + 1, false);
    for (std::int16_t i = 1; ConnectedServerCount > 0 && i <= count; ++i) {
        ServerStructureElement& record = ServerStructure[static_cast<std::size_t>(i)];
        for (std::int16_t j = 1; j <= ConnectedServerCount; ++j) {
            const ConnectedServerRecord& connected = ConnectedServers[static_cast<std::size_t>(j)];
            if (connected.ServerName != record.ServerName) continue;
            kept[static_cast<std::size_t>(j)] = true;
            record.Status = kTrue;
            record.UserName = connected.UserName;
            // The protocol file opened at login is still open and simply changes owner, so no
            // password is needed here.
            record.ProtocolHandle = connected.ProtocolHandle;
            record.ConnectionPath.clear();
            // The connection handle is not taken from the recorded login but asked for again, and
            // just for NCP servers with a NetWare client present.
            if (record.Protocol == kProtocolNcp && NetWareClientPresent != 0) {
                std::uint32_t handle = 0;
                try {
                    LastNetWareResult = static_cast<std::int16_t>(platform::NWCalls().NWGetConnectionHandle(record.ServerName, handle));
                    record.ConnectionHandle = static_cast<std::int32_t>(handle);
                } catch (const RaisedError&) {
                    // No library after all: the handle stays 0.
                }
            }
            // Here a result other than 0 means the information was read, whereas the connect
            // reports success with 0. The type text must follow at once, as it is made from the
            // information last read.
            if (NetMgtGetServerInfo(i, record.ProtocolHandle) != 0) SetServerTypeText(i);
            break;
        }
    }
    // A logged-in server the search no longer finds is dropped; its protocol
    // file must not stay open with nobody left to close it.
    for (std::int16_t j = 1; j <= ConnectedServerCount; ++j) {
        const ConnectedServerRecord& connected = ConnectedServers[static_cast<std::size_t>(j)];
        if (!kept[static_cast<std::size_t>(j)] && connected.ProtocolHandle != 0) {
            LogLine("Server " + connected.ServerName + " is no longer found; its protocol file is closed.");
            Channel().Close(connected.ProtocolHandle);
        }
    }
    names.clear();
    protocols.clear();
}

}  // namespace nimbrel::admin
