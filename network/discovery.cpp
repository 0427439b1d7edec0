/*
 * Searches both networks for servers and merges the results into one list without duplicates. The
 * settings file is the meeting point: each search leaves numbered entries in its own section, and
 * the merge reads them back from there. NCP entries are read before SMB ones, and PrimaryNetwork
 * decides which protocol survives when a server is in both. Event slices run during the long
 * loops.
 */
#include "network/discovery.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "common/codepage.h"
#include "common/event_slices.h"
#include "common/helpers.h"
#include "common/settings.h"
#include "common/texts.h"
#include "common/trace.h"
#include "common/ui.h"
#include "netmgt/server_table.h"
#include "network/datagram_finder.h"
#include "network/network_state.h"
#include "network/nwdeclare.h"
#include "network/wnet_enum.h"
#include "platform/automation.h"
#include "platform/nwcalls.h"
#include "platform/nwcalls_abi.h"

namespace nimbrel {

namespace {

const std::string& SettingsFile() { return GetProgramIdentity().settingsFile; }

std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

// names(j) stands for the same server as names(k): it begins with it (any
// case) and is as long, or goes on with exactly "_NW".
bool SameServer(const std::string& j, const std::string& k) {
    // With j "ALPHA_NW" and k "alpha" the answer is true; with the two swapped it is false,
    // because j is then the shorter. The suffix itself must be in capitals.
    if (j.size() < k.size() || Upper(j.substr(0, k.size())) != Upper(k)) return false;
    return j.size() == k.size() || j.substr(k.size()) == "_NW";
}

}  // namespace

std::int16_t NetMgtFindCDServers(std::vector<std::string>& names, std::vector<std::int16_t>& protocols,
                                 std::int16_t& search) {
    TraceScope trace(kModuleNetWFunc, "NetMgtFindCDServers");
    // A caller that did not ask for a search gets one anyway when both sections lack a Server1
    // entry.
    if (search == 0) {
        std::string smb = ReadSettingText(kSectionSmbServers, "Server1", "", SettingsFile());
        std::string ncp = ReadSettingText(kSectionNcpServers, "Server1", "", SettingsFile());
        if (smb.empty() && ncp.empty()) search = kTrue;
    }
    if (search != 0) {
        // A failed SMB search only brings up a message; the NCP search and the merge still follow.
        if (NetMgt_FindAll_SMB_CDServers_InTheNetwork() > 0)
            Ui().MessageBox(LoadText(1796), kStyleExclamation, "");
        // The NCP search does not clear its section itself. Entries of an older, longer list would
        // otherwise follow the new ones and be read as found servers.
        WriteSettingText(kSectionNcpServers, std::nullopt, std::nullopt, SettingsFile());
        NetMgt_FindAll_NCP_CDServers_InTheNetwork();
    }

    names.assign(kMaxFoundServers + 1, std::string());
    protocols.assign(kMaxFoundServers + 1, 0);
    // Each read goes through the settings file: the windows run in between.
    EventSlices slices;
    int i = 0;
    const std::pair<const char*, std::int16_t> sections[] = {{kSectionNcpServers, kProtocolNcp},
                                                             {kSectionSmbServers, kProtocolSmb}};
    for (const auto& [section, protocol] : sections) {
        int n = 0;
        bool more = true;
        // The limit of 50 counts both sections together, so 50 NCP servers leave no room for SMB
        // ones. Numbering restarts at Server1 in each section and ends at the first gap.
        while (more && i < kMaxFoundServers) {
            ++n;
            std::string value = ReadSettingText(section, "Server" + std::to_string(n), "0", SettingsFile());
            // A one-character name cannot be told from the default "0": it ends the section.
            more = Utf8Length(value) > 1;
            slices.Step();
            if (more) {
                ++i;
                names[i] = value;
                protocols[i] = protocol;
            }
        }
    }

    if (i > 1) {
        int k = 2;
        // Slots 1 to k-1 have already been compared. Take NCP ALPHA, BETA and SMB ALPHA, GAMMA: at
        // k = 3 ALPHA matches slot 1, which turns SMB if PrimaryNetwork is 2; GAMMA moves from
        // slot 4 to slot 3, and 3 is returned.
        while (k <= i) {
            int j = 1;
            while (j < k && !SameServer(names[j], names[k])) ++j;
            if (j < k) {
                if (protocols[j] != protocols[k] && PrimaryNetwork == 2) {
                    names[j] = names[k];
                    protocols[j] = protocols[k];
                }
                // The last entry fills the hole and k stays, since the moved entry has not been
                // compared yet. Clearing slot i comes after the copy, so it also works when k
                // equals i.
                names[k] = names[i];
                protocols[k] = protocols[i];
                names[i].clear();
                protocols[i] = 0;
                --i;
            } else {
                ++k;
            }
        }
    }
    return static_cast<std::int16_t>(i);
}

std::int16_t NetMgt_FindAll_SMB_CDServers_InTheNetwork() {
    TraceScope trace(kModuleNetWFunc, "NetMgt_FindAll_SMB_CDServers_InTheNetwork");
    WriteSettingText(kSectionSmbServers, std::nullopt, std::nullopt, SettingsFile());
    SmbServersWritten = 0;
    // Must come before the enumeration, which is what brings in the servers the datagram search
    // finds.
    UseDatagramSearchForSmbServers();
    std::uint32_t scope = IsWindowsNT != 0 ? platform::kScopeGlobalNet : platform::kScopeContext;
    std::uint32_t opened = wnEnumSMBResources(scope, platform::kResourceTypeDisk, platform::kUsageConnectable, nullptr);
    // Only a network that cannot be opened at all counts as a failed search.
    return opened == platform::kNetOk ? 0 : 1;
}

void NetMgt_FindAll_NCP_CDServers_InTheNetwork() {
    TraceScope trace(kModuleNetWFunc, "NetMgt_FindAll_NCP_CDServers_InTheNetwork");
    ShowStatus(LoadText(1795));
    if (NetWareClientPresent != 0) {
        std::vector<std::string> found;
        found.reserve(kMaxFoundServers);
        if (NWCall_GetConnID() != 0) {
            // All bits set starts the scan. The client puts each object's number in here, and the
            // next call goes on from it.
            std::uint32_t objectNumber = 0xFFFFFFFFu;
            // A client that hands out an object twice would scan forever.
            std::set<std::uint32_t> seen;
            EventSlices slices;
            for (;;) {
                slices.Step();
                std::string name;
                std::uint16_t type = 0;
                std::uint16_t answer = platform::NWCalls().NWScanObject(static_cast<std::uint32_t>(DefaultConnectionID), "*",
                                                                        platform::kNWObjectTypeNimbrelServer,
                                                                        objectNumber, name, type);
                // The end of the list and a real error both stop the scan this way; the names
                // found so far are still saved.
                if (answer != 0) {
                    LastNetWareResult = static_cast<std::int16_t>(answer);
                    break;
                }
                if (!seen.insert(objectNumber).second) break;
                // Kept as the 48-character field the client filled.
                name.resize(platform::kNWNameSize, '\0');
                found.push_back(name);
                ShowStatus(LoadText(1792, {{"|1", TextBeforeZero(found.back())}}));
            }
            SortNames(found, static_cast<int>(found.size()));
            for (std::size_t n = 0; n < found.size(); ++n) {
                // Numbers run from 1 without a gap because the merge stops at the first missing
                // one.
                WriteSettingText(kSectionNcpServers, "Server" + std::to_string(n + 1), TextBeforeZero(found[n]),
                                 SettingsFile());
                slices.Step();
            }
        }
    } else {
        auto bindery = platform::CreateObject(kBinderyProgId);
        // The full path: the object runs in another process, maybe with another settings folder.
        std::vector<platform::AutomationValue> args{SettingsFilePath(SettingsFile())};
        // Nothing is taken from the call itself: the merge sees this search's servers only through
        // the settings file.
        bindery->Call("Find_NCP_CDServers_InTheNetwork", args);
    }
    ShowStatus("");
}

}  // namespace nimbrel
