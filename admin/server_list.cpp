// frmServer: building the list of servers (saved list or a search).
#include <QDateTime>
#include <QLocale>
#include <QTableWidget>

#include "admin/admin_state.h"
#include "admin/server_form.h"
#include "admin/server_list_building.h"
#include "common/error.h"
#include "common/event_slices.h"
#include "common/qt/keep_place.h"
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
    // The search and the rows let the window run: the grid, Refresh and the
    // options take nothing meanwhile.
    struct Filling {
        bool& on;
        explicit Filling(bool& flag) : on(flag) { on = true; }
        ~Filling() { on = false; }
    } filling(filling_);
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
            Ui().DoEvents();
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
    SetColumnWidths();
    MarkServerGrid(0);
    SetCurrentCell(0, 0);
    SelectedServer = 0;
    // Rows are shown in slices with the window let run between them; the
    // grid takes no click or key meanwhile.
    EventSlices slices;
    for (std::int16_t i = 1; i <= ServerCount; ++i) {
        slices.Step();
        DisplayServerInfo(i);
        if (DefaultConnectionID != 0 && DefaultConnectionID == ServerStructure[static_cast<std::size_t>(i)].ConnectionHandle)
            MarkServerGrid(i);
    }
    lastRefresh_ = QLocale().toString(QTime::currentTime(), QLocale::ShortFormat);
    ShowCounts();
    // The keyboard starts on the first server (or the one chosen).
    SetCurrentCell(SelectedServer > 0 ? SelectedServer : (ServerCount > 0 ? 1 : 0), 0);
    grdServerList_->setFocus();
}

void ServerForm::RefreshServerList() {
    if (filling_) return;
    NetMgt_RecordCurrentConnectedServers();
    const std::string chosen = SelectedServer > 0 ? ServerRecord(SelectedServer).ServerName : std::string();
    const std::int16_t rights = IsSupervisor;
    {
        // The servers' names are the rows' identity: the place survives servers
        // that come or go above it.
        qt::KeepPlace place(grdServerList_, qt::KeyColumn(grdServerList_, 1));
        MarkServerGrid(0);
        SearchServers = kTrue;
        DisplayServerList();
    }
    if (chosen.empty() || SelectedServer > 0) return;
    for (std::int16_t i = 1; i <= ServerCount; ++i) {
        const ServerStructureElement& record = ServerStructure[static_cast<std::size_t>(i)];
        if (record.ServerName == chosen && record.Status == kTrue) {
            MarkServerGrid(i, rights);
            break;
        }
    }
}

}  // namespace nimbrel::admin
