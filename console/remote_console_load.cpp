// frmRemoteConsole: load, unload, close, the timer and the refresh rules.
#include <QApplication>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

#include "common/qt/window_memory.h"
#include "common/helpers.h"
#include "common/qt/qt_ui.h"
#include "common/texts.h"
#include "common/trace.h"
#include "common/ui.h"
#include "common/long_action.h"
#include "console/console_grid.h"
#include "console/console_state.h"
#include "console/forwarders.h"
#include "console/handler.h"
#include "console/pictures.h"
#include "console/remote_console_form.h"
#include "netmgt/channel.h"
#include "netmgt/objects_sets.h"
#include "netmgt/server_table.h"
#include "network/console_connect.h"
#include "network/wnet.h"
#include "network/workstation_connection.h"

namespace nimbrel::console {

namespace {

std::string AfterLastBackslash(const std::string& name) {
    const auto slash = name.find_last_of('\\');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

bool RemoteConsoleForm::ConnectOrAskForUser() {
    ServerStructureElement& server = ServerStructure[1];
    std::int16_t index = 1;
    if (NetMgt_ServerProtocolEnable(index) == 0) return true;
    server.Status = 0;
    std::int16_t show = -1;
    if (ConnectServer(1, show) != 0) return true;
    const std::optional<std::string> answer =
        Ui().InputBox(LoadText(1785), "", server.UserName);
    // Cancel is an empty answer: the second connection is tried with no name and fails.
    ConsoleUserName = Upper(answer.value_or(""));
    server.UserName = ConsoleUserName;
    return ConnectServer(1, show) != 0;
}

bool RemoteConsoleForm::Form_Load() {
    loading_ = true;
    bool loaded = false;
    EnterBusy();
    RunHandler(kFormName, "Form_Load", [this, &loaded] {
        ApplyDisplayFont(this);
        ServerStructureElement& server = ServerStructure[1];
        server.Status = -1;
        server.ConnectionHandle = 0;
        server.Version = kVersionUnknown;
        if (ConsoleUserName.empty()) {
            const std::string path = server.Protocol == 1 ? server.ServerName : "\\\\" + server.ServerName + "\\SYS";
            ConsoleUserName = AfterLastBackslash(wnGetUserLogin(path));
        }
        server.UserName = ConsoleUserName;

        // Each step may let the bus deliver a ConsoleTerminate: an unloaded
        // window stops loading there.
        if (!ConnectOrAskForUser()) {
            Unload();
            return;
        }
        if (unloaded_) return;
        const bool supervisor = NetMgtGetIsSupervisorRights(1, server.UserName) != 0;
        if (unloaded_) return;
        if (!supervisor) {
            Ui().MessageBox(LoadText(1600), kStyleStop, "");
            Unload();
            return;
        }
        SecondsSinceRefresh = ServerRefreshRate;
        CenterForm(this);

        UserConnectionID = FindWorkstationConnection(1);
        if (unloaded_) return;
        if (UserConnectionID > 0) {
            std::int16_t state = 0;
            std::int32_t id = UserConnectionID;
            NetMgtRemoteConsole(1, id, state);
        }
        if (unloaded_) return;
        tabRemoteConsole->setCurrentIndex(kTabInformation);
        const bool informed = RemoteConsoleFillServerInfo() != 0;
        if (unloaded_) return;
        if (!informed) {
            // Said once, rather than a console that vanishes without a word.
            ThrowInfoError();
            Unload();
            return;
        }
        SetConsoleCaptions();
        if (unloaded_) return;
        TimerRemoteConsole->start();
        for (auto* b : {c3dRename, c3dMount, c3dDismount, c3dReplace, c3dScan, c3dMirror, c3dDiagnostics,
                        c3dSendMessage, c3dDisconnect})
            b->hide();
        show();
        // A server that stops answering here is reported and the load goes on,
        // as after any failed step of a fill; the refreshes then follow the outage.
        if (!RunHandler(kFormName, "RemoteConsoleFillUsersList", [this] { RemoteConsoleFillUsersList(); }))
            serverOut_ = true;
        if (unloaded_) return;
        RemoteConsoleFillVolumesList();
        if (unloaded_) return;
        ArrangeToolbarButtons();
        // Size, place, column widths and tab of the last console, once the lists are filled
        // (a tab shown now only arranges its buttons).
        qt::RememberPlace(this);
        ConsoleReady = true;
        loaded = true;
    }, [] { LeaveBusy(); });
    loading_ = false;
    // An error in the middle of the load leaves a window that cannot work.
    if (!loaded && !unloaded_) Unload();
    // Unloaded from outside while a step waited: that step (a connect) may
    // have opened the protocol file again after the unload closed it.
    if (!loaded)
        IgnoringErrors([] {
            std::int16_t index = 1;
            NetMgt_ServerProtocolDisable(index);
        });
    return loaded;
}

void RemoteConsoleForm::ThrowInfoError() const {
    if (LastInfoError) throw *LastInfoError;
}

void RemoteConsoleForm::Form_Unload() {
    TimerRemoteConsole->stop();
    ConsoleReady = false;
    IgnoringErrors([this] { CloseVolumeWindowsForUnload(); });
    IgnoringErrors([] {
        std::int16_t index = 1;
        NetMgt_ServerProtocolDisable(index);
    });
    if (!startedByAutomation) IgnoringErrors([] { DisconnectServer(1, -1); });
}

void RemoteConsoleForm::Unload() {
    if (unloaded_) return;
    unloaded_ = true;
    Form_Unload();
    hide();
    if (onUnloaded) onUnloaded();
    emit unloaded();
}

void RemoteConsoleForm::c3dClose_Click() {
    IgnoringErrors([this] {
        const ServerStructureElement& server = ServerStructure[1];
        if (server.Status == -1 && UserConnectionID >= 1) {
            std::int16_t state = 1;
            std::int32_t id = UserConnectionID;
            NetMgtRemoteConsole(1, id, state);
        }
    });
    Unload();
}

void RemoteConsoleForm::CloseWithoutBus() {
    if (unloaded_) return;
    // Nobody is left to disconnect this process's own connection later.
    const bool ownConnection = startedByAutomation && ConnectedServerIndex == 1;
    c3dClose_Click();
    if (ownConnection) IgnoringErrors([] { DisconnectServer(1, -1); });
}

void RemoteConsoleForm::TimerRemoteConsole_Timer() {
    // Never inside another action (a fill lets the timer run between its requests).
    if (!ConsoleReady || unloaded_ || ActionRunning()) return;
    ConsoleReady = false;
    c3dRefresh->setEnabled(false);
    EnterBusy();
    RunHandler(kFormName, "TimerRemoteConsole_Timer", [this] {
        // The interval is the Mirrorplex poll's once a copy has started.
        SecondsSinceRefresh += TimerRemoteConsole->interval() / 1000;
        if (SecondsSinceRefresh >= ServerRefreshRate) TabInformationAutoRefresh();
        RefreshMirrorProgressAcomulator();
        ScanJukeboxShelvesRefresh();
    }, [this] {
        ConsoleReady = !unloaded_;
        c3dRefresh->setEnabled(true);
        LeaveBusy();
    });
}

void RemoteConsoleForm::TabInformationAutoRefresh() {
    TraceScope trace(kFormName, "TabInformationAutoRefresh");
    UsersListStale = VolumesListStale = JukeboxesListStale = true;
    if (MirrorplexInProgress || !ConsoleIdle) return;
    SecondsSinceRefresh += TimerRemoteConsole->interval() / 1000;
    if (SecondsSinceRefresh < ServerRefreshRate) return;
    SecondsSinceRefresh = 0;
    c3dRefresh->setEnabled(false);
    // A server that stopped answering is reported once per outage; the lists keep what they show.
    if (!RefreshServerInformation(false)) return;
    const int tab = tabRemoteConsole->currentIndex();
    if (NumberOfSelectedUsers == 0 && tab == kTabUsers) RefreshUsersList();
    const std::int32_t events = fw::NetMgtGetServerEventCount(1);
    if (events != LastEventCount) {
        LastEventCount = events;
        VolumesListStale = true;
        if (NumberOfSelectedVolumes == 0 && tab == kTabVolumes) RefreshVolumesList();
    }
}

void RemoteConsoleForm::c3dRefresh_Click() {
    EnterBusy();
    c3dRefresh->setEnabled(false);
    RunHandler(kFormName, "c3dRefresh_Click", [this] {
        RefreshServerInformation(true);
        const int tab = tabRemoteConsole->currentIndex();
        // The refills keep the marks (by connection number, by volume name) and count them.
        if (tab == kTabUsers) {
            RefreshUsersList();
        } else if (tab == kTabVolumes) {
            RefreshVolumesList();
        }
    }, [this] {
        c3dRefresh->setEnabled(true);
        LeaveBusy();
    });
}

}  // namespace nimbrel::console
