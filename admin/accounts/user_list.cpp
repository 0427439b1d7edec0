/*
 * Lists the selected server's users and opens or deletes the chosen ones. LoadUserList reads the
 * server into the globals UserList and UserCount and fills the list, and EntryOfRow leads from a
 * list row back to its UserList entry. Adding and editing set AddMode and the Edit globals and
 * then share ShowUserInfo, which refills the list if the window reports a change. Deleting asks
 * first and then compares the refilled list with the requested names to find users that remain.
 */
#include "admin/accounts/user_list.h"

#include <QLabel>
#include <QListWidget>

#include "admin/accounts/list_widget_box.h"
#include "admin/accounts/user_info.h"
#include "admin/core/global.h"
#include "common/error.h"
#include "common/helpers.h"
#include "common/long_action.h"
#include "common/qt/qt_ui.h"
#include "common/texts.h"
#include "common/trace.h"
#include "common/ui.h"
#include "netmgt/objects_accounts.h"
#include "netmgt/objects_lists.h"
#include "netmgt/server_table.h"

namespace nimbrel::admin {

namespace {

constexpr const char* kModule = "frmUserList";

// Entry 0 is a blank filler, so a name has the same index here as in UserList, which counts from
// 1. The second bound stops the loop if UserCount exceeds the table.
std::vector<std::string> UserNames() {
    std::vector<std::string> names(1);
    for (int i = 1; i <= UserCount && i < static_cast<int>(UserList.size()); ++i) names.push_back(UserList[i].Name);
    return names;
}

// The account used on the selected server, so that c3dDel_Click can refuse to delete it; empty
// when no valid server is selected.
std::string LoginName() {
    if (SelectedServer < 1 || SelectedServer >= static_cast<std::int16_t>(ServerStructure.size())) return {};
    return TrimBlanks(ServerStructure[SelectedServer].UserName);
}

}  // namespace

UserListForm::UserListForm(QWidget* owner) : AccountListWindow(owner, "frmUserList", "lblUserName", "lstUserList") {
    TraceScope trace(kModule, "Form_Load");
    setWindowTitle("User List");
    label_->setText("User Name");
    ApplyCaption(this, 1336);
    ApplyCaption(label_, 1337);
    CopyServerInfo(owner);
    // Comes after the captions, because LoadUserList gives the window title to its LongAction.
    LoadUserList();
    ApplyDisplayFont(this);
    FinishLayout();
    LeaveBusy();
}

void UserListForm::LoadUserList() {
    TraceScope trace(kModule, "LoadUserList");
    LongAction fill(windowTitle().toStdString(), LongAction::Stoppable);
    NetMgt_GetUserList(SelectedServer);
    FillList(UserNames(), UserCount);
    ShowMembers(UserCount >= 1);
    fill.Finish(UserCount);
}

void UserListForm::FormEnabled() {
    TraceScope trace(kModule, "FormEnabled");
    LoadUserList();
    // The name is looked up after the refill, since the rows may have shifted.
    SetCurrentRow(FindListItem(ListWidgetBox(list_), LastEditedName));
}

// The caller must have set AddMode, and for editing also EditObjectName and EditHomeDirectory,
// because the UserInfoForm constructor reads them.
void UserListForm::ShowUserInfo() {
    // Cleared beforehand, so that a value left from an earlier window does not cause a refill.
    ListChanged = 0;
    {
        // The block ends the form's life before the list is refilled; its destructor also empties
        // TrusteeTable.
        UserInfoForm info(this, this);
        OpenInformation(info);
    }
    // The information window's unload: a new user shows up in the list.
    if (ListChanged) FormEnabled();
}

void UserListForm::c3dAdd_Click() {
    const std::int16_t depth = TraceDepth();
    try {
        TraceScope trace(kModule, "c3dAdd_Click");
        AddMode = -1;
        ShowUserInfo();
    } catch (const RaisedError& e) {
        ReportError(depth, e.Number(), e.Source(), e.Description());
    }
}

void UserListForm::c3dEdit_Click() {
    const std::int16_t depth = TraceDepth();
    try {
        TraceScope trace(kModule, "c3dEdit_Click");
        const int entry = EntryOfRow(list_->currentRow());
        // Editing needs exactly one selected row that leads to a UserList entry; otherwise the
        // click does nothing.
        if (list_->currentRow() < 0 || SelectedRows().size() != 1 || entry < 1) return;
        EditObjectName = UserList[entry].Name;
        EditHomeDirectory = UserList[entry].HomeDirectory;
        AddMode = 0;
        ShowUserInfo();
    } catch (const RaisedError& e) {
        ReportError(depth, e.Number(), e.Source(), e.Description());
    }
}

void UserListForm::c3dDel_Click() {
    const std::int16_t depth = TraceDepth();
    try {
        TraceScope trace(kModule, "c3dDel_Click");
        const std::vector<int> rows = SelectedRows();
        if (rows.empty()) return;
        const std::string self = LoginName();
        std::vector<std::string> names;
        std::string homeDirectory;
        // The whole selection is checked before the question and before a deletion: one protected
        // name among five cancels the request for the other four as well.
        for (int row : rows) {
            const std::string name = TrimBlanks(list_->item(row)->text().toStdString());
            // With several rows this keeps the last directory found, which does no harm because
            // the question mentions it for a single user only.
            if (const int entry = EntryOfRow(row); entry >= 1 && entry < static_cast<int>(UserList.size()))
                homeDirectory = TrimBlanks(CutAtZero(UserList[entry].HomeDirectory));
            if (name == "SUPERVISOR") {
                Ui().MessageBox(LoadText(1338), kStyleInformation, "");
                return;
            }
            if (name == self) {
                Ui().MessageBox(LoadText(1339), kStyleInformation, "");
                return;
            }
            names.push_back(name);
        }
        std::string question = names.size() == 1
                                   ? LoadText(1340, {{"|1", names.front()}})
                                   : LoadText(1341, {{"|1", SignedCount(static_cast<int>(names.size()))}});
        // What the deletion leaves behind, where the list knows it.
        if (names.size() == 1 && !homeDirectory.empty()) question += "\n\n" + LoadText(1452, {{"|1", homeDirectory}});
        // No is the default: an Enter meant for the list deletes nobody.
        if (Ui().MessageBox(question, kStyleQuestionYesNo | kStyleDefaultSecond, LoadText(kTextAreYouSureQuestion)) != kAnswerYes)
            return;
        EnterBusy();
        // LastResult ends up with the result of the last deletion, so it cannot tell which users
        // failed; the comparison after the refill does that.
        for (const std::string& name : names) LastResult = NetMgtDeleteUserAccount(SelectedServer, name);
        // The refill keeps the place by name: the current row moves to the next user still listed.
        LoadUserList();
        LeaveBusy();
        // The deletion reads nothing back: the list read again tells what the server refused.
        std::string kept;
        // If ANNA and BOB were to go and BOB is still listed, kept becomes "BOB" and the message
        // names him alone.
        for (const std::string& name : names)
            if (!list_->findItems(QString::fromStdString(name), Qt::MatchExactly).isEmpty())
                kept += (kept.empty() ? "" : ", ") + name;
        if (!kept.empty()) Ui().MessageBox(LoadText(1404, {{"|1", kept}}), kStyleExclamation, "");
    } catch (const RaisedError& e) {
        // Ends the busy state before the error is shown, as the exception may have skipped the
        // call above.
        LeaveBusy();
        ReportError(depth, e.Number(), e.Source(), e.Description());
    }
}

}  // namespace nimbrel::admin
