// frmServer: building the list of servers (saved list or a search).
#include <QTableWidget>

#include "admin/admin_state.h"
#include "admin/server_form.h"
#include "admin/server_list_building.h"
#include "common/error.h"
#include "common/settings.h"
#include "common/texts.h"
#include "common/trace.h"
#include "common/ui.h"
#include "netmgt/server_table.h"
#include "network/discovery.h"
#include "network/network_state.h"

namespace nimbrel::admin {

namespace {

// A saved list to read without searching again (an empty pair would start a new search).
bool SearchLeftServers() {
    const std::string& file = GetProgramIdentity().settingsFile;
    return !ReadSettingText(kSectionSmbServers, "Server1", "", file).empty() ||
           !ReadSettingText(kSectionNcpServers, "Server1", "", file).empty();
}

}  // namespace

void ServerForm::DisplayServerList() {
    TraceScope trace(kModuleFrmServer, "DisplayServerList");
    Ui().ShowWaitWindow(LoadText(kTextPleaseWait));
    Ui().DoEvents();
    const std::string& file = GetProgramIdentity().settingsFile;
    bool noServers = false;
    try {
        std::int16_t n = static_cast<std::int16_t>(ReadSettingInt(kSectionServersStatus, "ServerListLength", 0, file));
        if (n > 0) {
            std::int16_t restored = 0;
            // It deletes the section itself, before its first login.
            RestoreServerStatus(n, restored);
            ServerCount = restored;
        } else {
            std::vector<std::string> names;
            std::vector<std::int16_t> protocols;
            try {
                n = NetMgtFindCDServers(names, protocols, SearchServers);
            } catch (const RaisedError& e) {
                // A search that failed half-way (no NetWare library and no
                // bindery object) has still written the servers found over
                // Microsoft networking: the list is read from what it left.
                LogLine("Searching for servers: " + e.Description());
                std::int16_t search = kFalse;
                n = SearchLeftServers() ? NetMgtFindCDServers(names, protocols, search) : 0;
            }
            if (n > 0) NetMgt_RefreshServerStructure_Admin(n, names, protocols);
            else noServers = true;
        }
    } catch (const RaisedError& e) {
        // The list is built from what was obtained.
        LogLine("Building the server list: " + e.Description());
    }
    Ui().ShowWaitWindow(std::nullopt);
    if (noServers) {
        Ui().MessageBox(LoadText(1291, {{"|1", kProgramTitle}}), kStyleStop, "");
        LogLine("No servers found");
        EndProgram(0);
        return;
    }
    // The saved list may have been smaller than the table it replaced.
    if (ServerCount == 0) grdServerList_->setRowCount(0);
    SetServerListScrollbar();
    MarkServerGrid(0);
    SetCurrentCell(0, 0);
    SelectedServer = 0;
    for (std::int16_t i = 1; i <= ServerCount; ++i) {
        DisplayServerInfo(i);
        if (DefaultConnectionID != 0 && DefaultConnectionID == ServerStructure[static_cast<std::size_t>(i)].ConnectionHandle)
            MarkServerGrid(i);
    }
}

}  // namespace nimbrel::admin
