#include "admin/accounts/group_list.h"

#include <QLabel>
#include <QListWidget>

#include "admin/accounts/group_info.h"
#include "admin/accounts/list_widget_box.h"
#include "admin/core/global.h"
#include "admin/modal.h"
#include "common/error.h"
#include "common/helpers.h"
#include "common/long_action.h"
#include "common/qt/qt_ui.h"
#include "common/texts.h"
#include "common/trace.h"
#include "common/ui.h"
#include "netmgt/objects_accounts.h"
#include "netmgt/objects_lists.h"

namespace nimbrel::admin {

namespace {
constexpr const char* kModule = "frmGroupList";
}  // namespace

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
    ShowMembers(list_->count() > 0);
}

void GroupListForm::FormEnabled() {
    TraceScope trace(kModule, "FormEnabled");
    ReadGroupList();
    LoadGroupList();
    SetCurrentRow(FindListItem(ListWidgetBox(list_), LastEditedName));
}

void GroupListForm::ShowGroupInfo() {
    ListChanged = 0;
    GroupInfoForm info(this, this);
    ExecModal(info);
}

void GroupListForm::c3dAdd_Click() {
    const std::int16_t depth = TraceDepth();
    try {
        TraceScope trace(kModule, "c3dAdd_Click");
        AddMode = -1;
        ShowGroupInfo();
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
        const std::string question =
            rows.size() == 1 ? LoadText(1330, {{"|1", list_->currentItem() ? list_->currentItem()->text().toStdString()
                                                                            : list_->item(rows[0])->text().toStdString()}})
                             : LoadText(1331, {{"|1", SignedCount(static_cast<int>(rows.size()))}});
        if (Ui().MessageBox(question, kStyleQuestionYesNo, "Are you sure?") != kAnswerYes) return;
        EnterBusy();
        const int current = list_->currentRow();
        std::vector<std::string> names;
        for (int row : rows) {
            names.push_back(CutAtZero(GroupList[EntryOfRow(row)]));
            LastResult = NetMgtDeleteGroup(SelectedServer, GroupList[EntryOfRow(row)]);
        }
        ReadGroupList();
        LoadGroupList();
        SetCurrentRow(current < list_->count() ? current : list_->count() - 1);
        LeaveBusy();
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
