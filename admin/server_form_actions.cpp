// frmServer: the handlers that act on servers (login, disconnect, console,
// the toolbar's dialogs).
#include <QTableWidget>

#include "admin/accounts_windows.h"
#include "admin/admin_state.h"
#include "admin/console_link.h"
#include "admin/half_login.h"
#include "admin/help_window.h"
#include "admin/login_dialog.h"
#include "admin/options_dialog.h"
#include "admin/server_form.h"
#include "admin/server_type_text.h"
#include "common/error.h"
#include "common/helpers.h"
#include "common/long_action.h"
#include "common/texts.h"
#include "common/trace.h"
#include "common/ui.h"
#include "netmgt/objects_lists.h"
#include "netmgt/server_requests.h"
#include "netmgt/server_table.h"
#include "network/connect.h"
#include "network/network_state.h"

namespace nimbrel::admin {

namespace {

constexpr std::int16_t kResultAttachFailed = 1;
constexpr std::int16_t kResultLoginFailed = 2;
constexpr std::int16_t kResultThirdState = 5;
constexpr int kTextConsoleCloses = 1438;

// A user name kept as a 48-character field after a refresh.
std::string Trim48(const std::string& name) {
    const auto last = name.find_last_not_of(' ');
    return last == std::string::npos ? std::string() : name.substr(0, last + 1);
}

// The handler's frame: busy state, trace entry, errors to the report.
template <typename Body>
void Handler(const char* name, Body body) {
    const std::int16_t depth = TraceDepth();
    EnterBusy();
    try {
        TracePush(kModuleFrmServer, name);
        body();
        TracePop();
    } catch (const RaisedError& e) {
        LeaveBusy();
        ReportError(depth, e.Number(), e.Source(), e.Description());
    }
    LeaveBusy();
}

}  // namespace

void ServerForm::grdServerList_Click() {
    if (filling_) return;
    const int r = CurrentRow();
    const int c = CurrentColumn();
    Handler("grdServerList_Click", [&] {
        if (r > ServerCount) SetCurrentCell(ServerCount, 0);
        if (r == 0 || r > ServerCount || c != 0) return;
        const std::int16_t index = static_cast<std::int16_t>(r);
        if (ServerStructure[static_cast<std::size_t>(index)].Status != kTrue) ConnectRow(index);
        else DisconnectRow(index);
    });
}

void ServerForm::ConnectRow(std::int16_t r) {
    ServerStructureElement& record = ServerRecord(r);
    LogLine("Connect to server " + record.ServerName);
    if (NetMgt_Login(r, loginDialog_) == kFalse) {
        MarkServerGrid(0);
        return;
    }
    Ui().DoEvents();
    // Only a server already known to be old gets text 269 from the connect
    // itself; one found old after connecting must be told too.
    const bool knownOld = record.Version < kFirstSupportedVersion;
    std::int16_t res = 0;
    try {
        res = NetMgtConnect(r, record.ServerName, LoginUserName, LoginPassword, record.Status, record.ConnectionHandle);
    } catch (const RaisedError&) {
        // Refused by the network: the row shows what is true now.
        LoginPassword.clear();
        record.Status = record.Status == kTrue ? kFalse : record.Status;
        DisplayServerInfo(r);
        MarkServerGrid(0);
        throw;
    }
    LoginPassword.clear();
    LastResult = res;
    switch (res) {
        case 0:
            record.UserName = LoginUserName;
            if (NetMgtGetServerInfo(r, record.ProtocolHandle) != 0) {
                SetServerTypeText(r);
                DisplayServerInfo(r);
            }
            MarkServerGrid(r);
            break;
        case kResultAttachFailed:
            Ui().MessageBox(LoadText(1292), kStyleExclamation, "");
            DisplayServerInfo(r);
            break;
        case kResultLoginFailed:
            Ui().MessageBox(LoadText(1293), kStyleExclamation, LoadText(1294, {{"|1", record.ServerName}}));
            if (record.Status == 0) record.UserName.clear();
            DisplayServerInfo(r);
            MarkServerGrid(0);
            break;
        case kResultNotOpen:
            // Connected to the network but no protocol file: not half logged
            // in, and the connection dropped only where any disconnect may be.
            EndHalfLogin(r, !DropNetworkConnection(r));
            Ui().MessageBox(LoadText(1295), kStyleExclamation, "");
            DisplayServerInfo(r);
            MarkServerGrid(0);
            break;
        default:
            if (res == kResultOldServer && !knownOld) {
                Ui().MessageBox(LoadText(269), kStyleInformation, "");
                // The connect dropped the connection unless a disconnect was
                // not allowed; then the protocol file is still open.
                EndHalfLogin(r, record.ProtocolHandle != 0);
                DisplayServerInfo(r);
                MarkServerGrid(0);
            }
            Ui().DoEvents();
            break;
    }
}

void ServerForm::DisconnectRow(std::int16_t r) {
    ServerStructureElement& record = ServerRecord(r);
    LogLine("Disconnect from server " + record.ServerName);
    if (IsStartConnection(record) || record.Protected != 0) {
        Ui().MessageBox(LoadText(1296), kStyleExclamation, "");
        return;
    }
    // No is the default: Enter must not drop a login. The question says what
    // else goes with it when the program knows.
    std::string question = LoadText(1297, {{"|1", record.ServerName}});
    if (console_->IsOpen() && console_->ServerName() == record.ServerName) question += "\n\n" + LoadText(kTextConsoleCloses);
    if (Ui().MessageBox(question, kStyleQuestionYesNo | kStyleDefaultSecond, "") != kAnswerYes) return;
    // The console works on this server: it goes first.
    console_->TerminateFor(record.ServerName);
    const std::int16_t res = NetMgtDisconnect(r, record.ServerName, record.ConnectionHandle, kTrue);
    LastResult = res;
    if (res == 0) {
        record.UserName.clear();
        record.Status = kFalse;
        DisplayServerInfo(r);
    } else if (res == kResultThirdState) {
        record.Status = 2;
        DisplayServerInfo(r);
    } else if (res == 12 || res == 11 || res == 6) {
        SetCurrentCell(r, 1);
        Ui().MessageBox(LoadText(1298, {{"|1", record.ServerName}}), kStyleExclamation, "");
    }
    SetCellText(CurrentRow(), 2, ServerStructure[static_cast<std::size_t>(CurrentRow())].UserName);
    MarkServerGrid(0);
}

void ServerForm::c3dConsole_Click(int) {
    if (SelectedServer < 1) return;
    Handler("c3dConsole_Click", [&] {
        const ServerStructureElement& record = ServerRecord(SelectedServer);
        console_->SetCallerWindow(std::to_string(winId()));
        console_->Open(record.ServerName, record.Protocol, Trim48(record.UserName), record.Password, LogFlag());
    });
}

void ServerForm::c3dUser_Click(int) {
    if (SelectedServer < 1) return;
    Handler("c3dUser_Click", [&] { ShowUserListWindow(this); });
}

void ServerForm::c3dGroup_Click(int) {
    if (SelectedServer < 1) return;
    Handler("c3dGroup_Click", [&] {
        std::int16_t index = SelectedServer;
        LongAction fill(LoadText(1328).empty() ? "Group List" : LoadText(1328), LongAction::Stoppable);
        NetMgt_GetGroupList(index);
        fill.Finish(GroupCount);
        ShowGroupListWindow(this);
    });
}

void ServerForm::c3dOptions_Click() {
    if (filling_) return;
    Handler("c3dOptions_Click", [&] {
        ShowOptionsDialog(this);
        if (SearchServers != 0) RefreshServerList();
    });
}

void ServerForm::c3dHelp_Click() {
    TraceScope trace(kModuleFrmServer, "c3dHelp_Click");
    ShowHelp(programFolder_, this);
}

}  // namespace nimbrel::admin
