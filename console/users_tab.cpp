// The users list of frmRemoteConsole: fill, marks, disconnect, message and
// the user's volumes popup.
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>

#include "common/error.h"
#include "common/helpers.h"
#include "common/texts.h"
#include "common/trace.h"
#include "common/ui.h"
#include "common/long_action.h"
#include "common/qt/keep_place.h"
#include "console/console_grid.h"
#include "console/console_state.h"
#include "console/forwarders.h"
#include "console/handler.h"
#include "console/remote_console_form.h"
#include "console/send_message_form.h"
#include "console/user_columns.h"
#include "console/users_volumes_form.h"
#include "console/volume_columns.h"

namespace nimbrel::console {

namespace {

// Counted in bytes of the std::string; c3dSendMessage_Click cuts a longer text to this size before
// the first send.
constexpr std::size_t kMaxMessage = 80;
// A server that fails this many record reads in a row is gone: the scan
// stops and the failure is reported once, instead of 250 silent timeouts.
constexpr int kFailuresInARow = 3;

// Strips blanks only, not tabs or zeros: "  ADMIN " gives "ADMIN". A text of nothing but blanks
// must return early, because substr throws when it starts at npos.
std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Two lines for a message box: text id with the user's name in place of |1, then text 1851 with
// the result code in place of its own |1.
std::string FailureText(int id, const std::string& user, int result) {
    return LoadText(id, {{"|1", user}}) + "\n" + LoadText(1851, {{"|1", std::to_string(result)}});
}

}  // namespace

// Empties and refills the grid. The inner block matters: place has to end, and so put the marks
// back, before the marks are counted below.
void RemoteConsoleForm::RefreshUsersList() {
    TraceScope trace(kFormName, "RefreshUsersList");
    {
        // The place, selection and marks follow the connection numbers, not the row numbers.
        ConsoleGrid& grid = *GridUsers;
        qt::KeepPlace place(
            &grid,
            [&grid](int row) {
                // KeepPlace counts rows from 0 without the header, the grid counts the header as
                // row 0, hence row + 1 in all three functions. The key drops the star of the own
                // connection, so "12 *" and "12" are the same row.
                return QString::fromStdString(grid.Text(row + 1, grid.FirstDataColumn() + kUserColumnConnection))
                    .remove('*')
                    .trimmed();
            },
            [&grid](int row) { return grid.IsMarked(row + 1); },
            [&grid](int row, bool marked) { grid.SetMarked(row + 1, marked); });
        // Leaves just the header. The fill appends rows and removes none, so without this every
        // refresh would list the users twice.
        GridUsers->SetRows(1);
        NumberOfSelectedUsers = 0;
        RemoteConsoleFillUsersList();
        GridUsers->Resort();
    }
    GridUsers->SignedAllGridRow();
    // Counted again because the count inside the fill ran before the marks were back.
    NumberOfSelectedUsers = static_cast<std::int16_t>(GridUsers->MarkedCount());
    SetUserButtonsEnabledMode();
    UpdateStatusLine();
}

void RemoteConsoleForm::RemoteConsoleFillUsersList() {
    TraceScope trace(kFormName, "RemoteConsoleFillUsersList");
    LongAction fill(windowTitle().toStdString(), LongAction::Stoppable);
    SetUserGridInitializationProperties(*GridUsers);
    FoundedUsersCounter = 0;
    const ServerInformation& info = LastServerInformation;
    int failures = 0;
    // Tries connection numbers from 1 up and ends early once ConnectedUsers rows are found. With
    // MaxUsers 250 and three users on numbers 1, 4 and 9, it stops after nine reads. Both limits
    // come from the last server information, so that should be read before the list.
    for (int i = 1; i <= info.MaxUsers && !unloaded_; ++i) {
        // Lets a close or a stop by the user come through between two requests, which is why both
        // are tested right after it.
        Ui().DoEvents();
        if (unloaded_) return;  // closed while the list was filling
        if (ActionStopped()) break;  // the rows so far stay
        ActionRows(FoundedUsersCounter, info.ConnectedUsers);
        ConnectionRecord record;
        // A read that throws can leave its trace entries behind; the depth noted here tells how
        // many to pop before the scan goes on.
        const std::int16_t depth = TraceDepth();
        try {
            // A number without a live connection gets no row and leaves the failure count as it
            // is; only a record that is listed sets it back to 0.
            if (fw::NetMgtGetConnectionInfo(i, record) != 0 || record.ConnectionStatus == 0) continue;
            failures = 0;
        } catch (const RaisedError&) {
            // One unreadable record is skipped; a server that stopped answering is reported.
            if (++failures >= kFailuresInARow) throw;
            while (TraceDepth() > depth) TracePop();
            continue;
        }
        ++FoundedUsersCounter;
        AddUserToGrid(record, *GridUsers, UserConnectionID);
        if (FoundedUsersCounter >= info.ConnectedUsers) break;
    }
    // Row 0 is the header and stands for "no current row". An empty list stays there, which keeps
    // the two user buttons disabled.
    if (GridUsers->Rows() > 1) GridUsers->SetRow(1);
    NumberOfSelectedUsers = static_cast<std::int16_t>(GridUsers->MarkedCount());
    SetUserButtonsEnabledMode();
    GridUsers->SignedAllGridRow();
    // Reached after a stop by the user too, but not when the scan throws or the window unloads:
    // the list then stays stale.
    UsersListStale = false;
    NoteRefresh();
    fill.Finish(FoundedUsersCounter);
}

void RemoteConsoleForm::SetUserButtonsEnabledMode() {
    // Marks take precedence in the operations; without marks they work on the current row, so
    // either one is enough.
    const bool enabled = NumberOfSelectedUsers != 0 || GridUsers->Row() != 0;
    c3dSendMessage->setEnabled(enabled);
    c3dDisconnect->setEnabled(enabled);
}

void RemoteConsoleForm::SignUnsignUserItem() {
    TraceScope trace(kFormName, "SignUnsignUserItem");
    // Only the leftmost column toggles a mark, and never on the header row.
    if (GridUsers->currentColumn() == 0 && GridUsers->Row() != 0) GridUsers->ToggleMark(GridUsers->Row());
    NumberOfSelectedUsers = static_cast<std::int16_t>(GridUsers->MarkedCount());
    SetUserButtonsEnabledMode();
    GridUsers->SignedAllGridRow();
}

void RemoteConsoleForm::GridUsers_MouseUp(Qt::MouseButton button, int y) {
    EnterBusy();
    RunHandler(kFormName, "GridUsers_MouseUp", [this, button, y] {
        GridUsers->HandleMouseUp(button, y);
        // The grid may have changed any number of marks, so the count is read from it rather than
        // adjusted.
        NumberOfSelectedUsers = static_cast<std::int16_t>(GridUsers->MarkedCount());
        SetUserButtonsEnabledMode();
    }, [] { LeaveBusy(); });
}

void RemoteConsoleForm::GridUsers_KeyUp(int key) {
    RunHandler(kFormName, "GridUsers_KeyUp", [this, key] {
        GridUsers->HandleKeyUp(key);
        NumberOfSelectedUsers = static_cast<std::int16_t>(GridUsers->MarkedCount());
        SetUserButtonsEnabledMode();
    });
}

void RemoteConsoleForm::GridUsers_DblClick() {
    const int row = GridUsers->Row();
    if (row < 1 || GridUsers->LastButton() != Qt::LeftButton) return;
    EnterBusy();
    UsersVolumesForm popup(this);
    RunHandler(kFormName, "GridUsers_DblClick", [this, row, &popup] {
        const int a = GridUsers->FirstDataColumn();
        const std::string user = Trim(GridUsers->Text(row, a + kUserColumnName));
        const std::string caption = LoadText(1597, {{"|1", user}});
        if (!caption.empty()) popup.setWindowTitle(QString::fromStdString(caption));
        ConsoleGrid& grid = *popup.GridUsersVolumes;
        SetVolumeGridInitializationProperties(grid);
        // Upper bound for the loop below, taken from the text of the information tab; a missing
        // label or a text that is no number gives 0.
        const int max = InfoLabel("lblMaxVolumes") ? InfoLabel("lblMaxVolumes")->text().toInt() : 0;
        std::int32_t connection = ConnectionNumberOfCell(GridUsers->Text(row, a + kUserColumnConnection));
        int count = 0;
        {
            // This scope closes the long action and hands over the added rows before the popup is
            // placed and shown.
            LongAction fill(popup.windowTitle().toStdString(), LongAction::Stoppable);
            // The rows reach the popup's views together, not one layout per volume.
            ConsoleGrid::AddingRows adding(grid);
            while (!ActionStopped()) {
                VolumeRecord volume;
                // Results 0 and 1 both bring a volume, and 1 also asks for another call. Any other
                // result ends the list without a row.
                const std::int16_t result = fw::NetMgtGetVolumeListByUser(fw::kServer, connection, volume);
                if ((result == 0 || result == 1) && !IsEmptySlot(volume)) {
                    AddVolumeToGrid(volume, grid, VolumeRowOptions{});
                    ++count;
                }
                if (count > max || result != 1) break;
            }
        }
        GridUsers->PlacePopup(&popup, &grid);
        // The busy state is lifted while the popup is open and taken up again afterwards, so that
        // the closing LeaveBusy has its match.
        LeaveBusy();
        popup.exec();
        EnterBusy();
    }, [] { LeaveBusy(); });
}

void RemoteConsoleForm::c3dDisconnect_Click() {
    if (NumberOfSelectedUsers == 0 && GridUsers->Row() == 0) return;
    EnterBusy();
    // While this is false TabInformationAutoRefresh returns before it refills anything, so the row
    // numbers used here stay valid while a question is open.
    ConsoleIdle = false;
    RunHandler(kFormName, "c3dDisconnect_Click", [this] {
        const int a = GridUsers->FirstDataColumn();
        // True only when the user said yes and the server answered 0. A refusal and a failure both
        // give false, and the row then keeps its mark in the loop below.
        auto disconnect = [this, a](int row) {
            const std::string user = GridUsers->Text(row, a + kUserColumnName);
            const std::string connection = Trim(GridUsers->Text(row, a + kUserColumnConnection));
            const std::string question =
                LoadText(1602, {{"|1", user}}) + "\n" + LoadText(1705, {{"|1", connection}});
            if (Ui().MessageBox(question, kStyleQuestionYesNo | kStyleDefaultSecond, LoadText(kTextAreYouSure)) != kAnswerYes) return false;
            const std::int32_t number = ConnectionNumberOfCell(GridUsers->Text(row, a + kUserColumnConnection));
            const std::int16_t result = fw::NetMgtDisconnectConnID(number);
            if (result != 0) {
                Ui().MessageBox(FailureText(1603, user, result), kStyleExclamation, "");
                return false;
            }
            return true;
        };
        if (NumberOfSelectedUsers == 0) {
            const int row = GridUsers->Row();
            // The star marks the console's own connection. As the single choice it is refused with
            // a message; among marked rows it is passed over silently.
            if (GridUsers->Text(row, a + kUserColumnConnection).find('*') != std::string::npos) {
                Ui().MessageBox(LoadText(1601), kStyleInformation, "");
                return;
            }
            if (disconnect(row)) {
                // Read before the list, because the fill stops at the number of connected users
                // found here.
                RemoteConsoleFillServerInfo();
                RefreshUsersList();
                NumberOfSelectedUsers = 0;
            }
            return;
        }
        // No row is removed during the loop; the refill comes after it, so each index keeps
        // meaning the same user.
        for (int row = 1; row < GridUsers->Rows(); ++row) {
            if (GridUsers->Text(row, a + kUserColumnConnection).find('*') != std::string::npos) continue;
            if (!GridUsers->IsMarked(row)) continue;
            if (disconnect(row)) {
                GridUsers->SetMarked(row, false);
                NumberOfSelectedUsers = static_cast<std::int16_t>(std::max(0, NumberOfSelectedUsers - 1));
            }
        }
        // The marks were the action's and it is done: the refill below does not bring them back.
        for (int row : GridUsers->MarkedRows()) GridUsers->SetMarked(row, false);
        RefreshUsersList();
        NumberOfSelectedUsers = 0;
    }, [] {
        ConsoleIdle = true;
        LeaveBusy();
    });
}

void RemoteConsoleForm::c3dSendMessage_Click() {
    if (NumberOfSelectedUsers == 0 && GridUsers->Row() == 0) return;
    ConsoleIdle = false;
    RunHandler(kFormName, "c3dSendMessage_Click", [this] {
        std::string message = SendMessageForm::Ask(this);
        if (message.empty()) return;
        // A text of 100 bytes goes out as its first 80.
        if (message.size() > kMaxMessage) message.resize(kMaxMessage);
        const int a = GridUsers->FirstDataColumn();
        auto send = [&](int row) {
            const std::string user = GridUsers->Text(row, a + kUserColumnName);
            const std::int32_t number = ConnectionNumberOfCell(GridUsers->Text(row, a + kUserColumnConnection));
            const std::int16_t result = fw::NetMgtSendMessage(number, message);
            if (result != 0) Ui().MessageBox(FailureText(1623, user, result), kStyleExclamation, "");
            return result == 0;
        };
        if (NumberOfSelectedUsers == 0) {
            // The result is not needed: there is no mark to clear, and send has already shown a
            // failure.
            send(GridUsers->Row());
            return;
        }
        for (int row = 1; row < GridUsers->Rows(); ++row) {
            Ui().DoEvents();
            // The window may have been closed during DoEvents; nothing more is sent then.
            if (unloaded_) return;
            if (!GridUsers->IsMarked(row)) continue;
            // A row whose send failed keeps its mark. With three marked and one failure, one mark
            // remains, and a second click sends to that user alone.
            if (send(row)) {
                GridUsers->SetMarked(row, false);
                NumberOfSelectedUsers = static_cast<std::int16_t>(std::max(0, NumberOfSelectedUsers - 1));
            }
        }
        SetUserButtonsEnabledMode();
    }, [] { ConsoleIdle = true; });
}

}  // namespace nimbrel::console
