/*
 * Fills the shared list window with the groups of the selected server and carries out adding,
 * editing and deleting. ReadGroupList renews the global GroupList and GroupCount, and
 * LoadGroupList turns them into rows; they belong together in that order because rows refer to
 * entries by number. The information window gets its task through AddMode and EditObjectName.
 */
#include "admin/accounts/group_list.h"

#include <QLabel>
#include <QListWidget>

#include <optional>

#include "admin/accounts/group_info.h"
#include "admin/accounts/list_widget_box.h"
#include "admin/core/global.h"
#include "admin/core/netware_calls.h"
#include "common/error.h"
#include "common/helpers.h"
#include "common/long_action.h"
#include "common/qt/qt_ui.h"
#include "common/texts.h"
#include "common/trace.h"
#include "common/ui.h"
#include "netmgt/objects_accounts.h"
#include "netmgt/objects_lists.h"
#include "netmgt/objects_names.h"
#include "netmgt/objects_properties.h"

namespace nimbrel::admin {

namespace {
constexpr const char* kModule = "frmGroupList";
constexpr std::int16_t kNoSuchSet = 0xFB;  // a group that never had a member has no member set yet

// Members of the groups together, or nothing when a set cannot be read
// (the question then says only what it always said).
std::optional<int> MemberCount(const std::vector<std::string>& groups) {
    // Adds up memberships, not different users: groups of 3 and 2 members that share one user give
    // 5.
    int count = 0;
    for (const std::string& group : groups) {
        ObjectId id = 0;
        // One group that cannot be looked up ends the whole count, since a partial sum would
        // understate the impact.
        if (NetMgtGetObjectID(SelectedServer, TrimBlanks(CutAtZero(group)), kObjectTypeGroup, id) != 0 || id == 0)
            return std::nullopt;
        std::vector<ObjectId> members;
        const std::int16_t result = ReadSetPropertyMembers(SelectedServer, id, kGroupMembers, members);
        // A group without a member set adds 0, because members starts empty for each group. Any
        // other error gives no count at all.
        if (result != 0 && result != kNoSuchSet) return std::nullopt;
        count += static_cast<int>(members.size());
    }
    return count;
}
}  // namespace

// The rows come from GroupList as it stands. The font is applied before FinishLayout because the
// fitted size depends on it.
GroupListForm::GroupListForm(QWidget* owner)
    : AccountListWindow(owner, "frmGroupList", "lblGroupName", "lstGroupList") {
    TraceScope trace(kModule, "Form_Load");
    setWindowTitle("Group List");
    label_->setText("Group Name");
    ApplyCaption(this, 1328);
    ApplyCaption(label_, 1329);
    CopyServerInfo(owner);
    LoadGroupList();
    ApplyDisplayFont(this);
    FinishLayout();
    LeaveBusy();
}

void GroupListForm::ReadGroupList() {
    LongAction fill(windowTitle().toStdString(), LongAction::Stoppable);
    NetMgt_GetGroupList(SelectedServer);
    fill.Finish(GroupCount);
}

void GroupListForm::LoadGroupList() {
    TraceScope trace(kModule, "LoadGroupList");
    FillList(GroupList, GroupCount);
    // Goes by the rows, not GroupCount, because blank names get no row.
    ShowMembers(list_->count() > 0);
}

void GroupListForm::FormEnabled() {
    TraceScope trace(kModule, "FormEnabled");
    ReadGroupList();
    LoadGroupList();
    // If the name is not found, the search gives a negative row and nothing is left current.
    SetCurrentRow(FindListItem(ListWidgetBox(list_), LastEditedName));
}

// AddMode and, for an edit, EditObjectName must be set before this call, because the form's
// constructor reads them. ListChanged is cleared so that it speaks for this window alone.
void GroupListForm::ShowGroupInfo() {
    ListChanged = 0;
    GroupInfoForm info(this, this);
    OpenInformation(info);
}

void GroupListForm::c3dAdd_Click() {
    const std::int16_t depth = TraceDepth();
    try {
        TraceScope trace(kModule, "c3dAdd_Click");
        AddMode = -1;
        ShowGroupInfo();
        // Runs without asking ListChanged, so the groups are read again even after Cancel.
        ReadGroupList();
        LoadGroupList();
        if (list_->count() > 0) SetCurrentRow(list_->count() - 1);
    } catch (const RaisedError& e) {
        ReportError(depth, e.Number(), e.Source(), e.Description());
    }
}

void GroupListForm::c3dEdit_Click() {
    const std::int16_t depth = TraceDepth();
    try {
        TraceScope trace(kModule, "c3dEdit_Click");
        const int entry = EntryOfRow(list_->currentRow());
        // Editing needs exactly one selected and shown row. In an empty list, or with three names
        // selected, Enter does nothing.
        if (list_->currentRow() < 0 || SelectedRows().size() != 1 || entry < 1) return;
        AddMode = 0;
        EditObjectName = GroupList[entry];
        ShowGroupInfo();
        if (ListChanged) FormEnabled();
    } catch (const RaisedError& e) {
        ReportError(depth, e.Number(), e.Source(), e.Description());
    }
}

void GroupListForm::c3dDel_Click() {
    const std::int16_t depth = TraceDepth();
    try {
        TraceScope trace(kModule, "c3dDel_Click");
        const std::vector<int> rows = SelectedRows();
        if (rows.empty()) return;
        // One group is asked about by name; several by number, so three rows put " 3" into text
        // 1331.
        std::string question =
            rows.size() == 1 ? LoadText(1330, {{"|1", list_->item(rows[0])->text().toStdString()}})
                             : LoadText(1331, {{"|1", SignedCount(static_cast<int>(rows.size()))}});
        // The impact: how many memberships end with the groups (none: nothing to tell).
        std::vector<std::string> chosen;
        for (int row : rows) chosen.push_back(GroupList[EntryOfRow(row)]);
        if (const std::optional<int> members = MemberCount(chosen); members && *members > 0)
            question += "\n\n" + LoadText(rows.size() == 1 ? 1450 : 1451, {{"|1", std::to_string(*members)}});
        // No is the default: an Enter meant for the list deletes nothing.
        if (Ui().MessageBox(question, kStyleQuestionYesNo | kStyleDefaultSecond, LoadText(kTextAreYouSureQuestion)) != kAnswerYes)
            return;
        EnterBusy();
        std::vector<std::string> names;
        for (int row : rows) {
            // The names are copied now because ReadGroupList renews the table, after which the old
            // entry numbers may point to other groups.
            names.push_back(CutAtZero(GroupList[EntryOfRow(row)]));
            // A failed deletion does not stop the loop. LastResult keeps the last result only;
            // which groups remain is found from the new list below.
            LastResult = NetMgtDeleteGroup(SelectedServer, GroupList[EntryOfRow(row)]);
        }
        // The refill keeps the place by name: the current row moves to the next group still listed.
        ReadGroupList();
        LoadGroupList();
        LeaveBusy();
        // Collects the chosen names that are still listed. They are trimmed because FillList shows
        // them trimmed. If B and C of A, B and C remain, the message gets "B, C".
        std::string kept;
        for (const std::string& name : names)
            if (!list_->findItems(QString::fromStdString(TrimBlanks(name)), Qt::MatchExactly).isEmpty())
                kept += (kept.empty() ? "" : ", ") + TrimBlanks(name);
        if (!kept.empty()) Ui().MessageBox(LoadText(1405, {{"|1", kept}}), kStyleExclamation, "");
    } catch (const RaisedError& e) {
        LeaveBusy();
        ReportError(depth, e.Number(), e.Source(), e.Description());
    }
}

}  // namespace nimbrel::admin
