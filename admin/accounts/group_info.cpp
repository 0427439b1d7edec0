/*
 * Shows one group for editing, or first asks for a name and creates the group. The opener sets the
 * globals AddMode and, for an edit, EditObjectName before constructing the window. LoadGroupInfo
 * serves both paths: it fills the tabs and keeps the loaded values that cmdOk_Click later compares
 * with. After a creation, ListChanged and LastEditedName carry the outcome back to the opener. The
 * button handlers report a RaisedError themselves, while one raised during the constructor's load
 * goes to the code that opened the window.
 */
#include "admin/accounts/group_info.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "admin/accounts/account_list_window.h"
#include "admin/accounts/list_widget_box.h"
#include "admin/accounts/member_lists.h"
#include "admin/accounts/trustee_grid.h"
#include "admin/accounts/window_size.h"
#include "admin/accounts/user_info.h"
#include "admin/core/global.h"
#include "admin/core/netware_calls.h"
#include "admin/core/object_names.h"
#include "admin/core/trustee.h"
#include "common/codepage.h"
#include "common/error.h"
#include "common/helpers.h"
#include "common/long_action.h"
#include "common/qt/qt_ui.h"
#include "common/texts.h"
#include "common/trace.h"
#include "common/ui.h"
#include "netmgt/objects_lists.h"
#include "netmgt/objects_names.h"

namespace nimbrel::admin {

namespace {

constexpr QSize kDesignSize(397, 301);  // 5955 x 4515 twips
constexpr const char* kModule = "frmGroupInfo";
// These numbers are the order of the addTab calls in BuildControls. They also index kHelpTopics
// and must agree with the caption array in PutCaptions.
constexpr int kTabInfo = 0, kTabMembers = 1, kTabTrustee = 2;
constexpr int kHelpTopics[3] = {535, 531, 533};
constexpr int kMaxGroupName = 47;
constexpr int kMaxFullName = 128;

std::string Text(const QLineEdit* box) { return box->text().toStdString(); }
// Cuts at a zero character first, so a name that still carries its terminator does not bring it
// into the box.
void SetText(QLineEdit* box, const std::string& text) { box->setText(QString::fromStdString(CutAtZero(text))); }

}  // namespace

GroupInfoForm::GroupInfoForm(QWidget* owner, AccountListWindow* groupList) : QDialog(owner), groupList_(groupList) {
    TraceScope trace(kModule, "Form_Load");
    setObjectName("frmGroupInfo");
    BuildControls();
    PutCaptions();
    // The grid is set up before LoadGroupInfo puts the trustee rights into it.
    grdTrustee_->InitGrid();
    ListChanged = 0;
    // A copy of the global is kept because creating the group ends add mode for this window.
    addMode_ = AddMode;
    if (addMode_) {
        EnterAddMode();
    } else {
        // Data, members and trustee rights: a window shown half-read could save blanks back.
        LongAction load(windowTitle().toStdString(), LongAction::MustFinish);
        LoadGroupInfo(EditObjectName);
        cmdOk_->setEnabled(true);
    }
    ApplyDisplayFont(this);
    // Needs the list labels to have their final captions, since the accessible names are made from
    // them.
    members_->NameControls();
    placeRemembered_ = FitAndRemember(this, kDesignSize);
}

// TrusteeTable is not a member and would outlive the window, so its rows are dropped here.
GroupInfoForm::~GroupInfoForm() { TrusteeTable.clear(); }

void GroupInfoForm::BuildControls() {
    resize(kDesignSize);
    auto* layout = new QVBoxLayout(this);
    tabUserInfo_ = new QTabWidget(this);
    tabUserInfo_->setObjectName("tabUserInfo");
    layout->addWidget(tabUserInfo_, 1);

    auto* info = new QWidget;
    auto* form = new QFormLayout(info);
    lblGroupName_ = new QLabel("&Group Name:");
    lblGroupName_->setObjectName("lblGroupName");
    txtGroupName_ = new QLineEdit;
    txtGroupName_->setObjectName("txtGroupName");
    // The box itself enforces the length: typing stops at the limit and a longer text set by code
    // is cut.
    txtGroupName_->setMaxLength(kMaxGroupName);
    lblFullName_ = new QLabel("&Full Name:");
    lblFullName_->setObjectName("lblFullName");
    txtFullName_ = new QLineEdit;
    txtFullName_->setObjectName("txtFullName");
    txtFullName_->setMaxLength(kMaxFullName);
    lblGroupID_ = new QLabel("Group I&D:");
    lblGroupID_->setObjectName("lblGroupID");
    txtGroupID_ = new QLineEdit;
    txtGroupID_->setObjectName("txtGroupID");
    txtGroupID_->setEnabled(false);
    c3dCreate_ = new QPushButton("C&reate");
    c3dCreate_->setObjectName("c3dCreate");
    lblGroupName_->setBuddy(txtGroupName_);
    lblFullName_->setBuddy(txtFullName_);
    lblGroupID_->setBuddy(txtGroupID_);
    form->addRow(lblGroupName_, txtGroupName_);
    form->addRow(lblFullName_, txtFullName_);
    form->addRow(lblGroupID_, txtGroupID_);
    auto* createRow = new QHBoxLayout;
    createRow->addWidget(c3dCreate_);
    createRow->addStretch();
    form->addRow(createRow);
    tabUserInfo_->addTab(info, "&Info");

    // Created without a parent; addTab hands the page to the tab widget, which owns it from then
    // on.
    members_ = new MemberLists(nullptr, "lblNotMembers", "lstNotMembers", "lblMembers", "lstMembers");
    tabUserInfo_->addTab(members_, "&Member List");

    // NewTab returns the page and sets grdTrustee_ through the pointer. The constructor uses the
    // grid soon after, so this must not be skipped.
    tabUserInfo_->addTab(TrusteeGridWidget::NewTab(&grdTrustee_), "&Trustee");

    cmdOk_ = new QPushButton("OK", this);
    cmdOk_->setObjectName("cmdOk");
    CmdCancel_ = new QPushButton("Cancel", this);
    CmdCancel_->setObjectName("CmdCancel");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOk_);
    buttons->addWidget(CmdCancel_);
    layout->addLayout(buttons);
    cmdOk_->setDefault(true);

    connect(c3dCreate_, &QPushButton::clicked, this, &GroupInfoForm::c3dCreate_Click);
    connect(cmdOk_, &QPushButton::clicked, this, &GroupInfoForm::cmdOk_Click);
    connect(CmdCancel_, &QPushButton::clicked, this, &GroupInfoForm::CmdCancel_Click);
    connect(tabUserInfo_, &QTabWidget::currentChanged, this, &GroupInfoForm::tabUserInfo_TabActivate);
}

// Needs the finished controls. A tab title is replaced when LoadText returns something; an empty
// text leaves the title given in BuildControls.
void GroupInfoForm::PutCaptions() {
    setWindowTitle("Group Info...");
    ApplyCaption(this, 1312);
    ApplyCaption(cmdOk_, 256);
    ApplyCaption(CmdCancel_, 257);
    ApplyCaption(lblGroupName_, 1316);
    ApplyCaption(lblFullName_, 1317);
    ApplyCaption(lblGroupID_, 1318);
    ApplyCaption(c3dCreate_, 262);
    members_->leftLabel->setText("Not Group Members");
    members_->rightLabel->setText("Members");
    ApplyCaption(members_->leftLabel, 1320);
    ApplyCaption(members_->rightLabel, 1319);
    const int tabs[3] = {1313, 1314, 1315};
    for (int t = 0; t < 3; ++t)
        if (const std::string text = LoadText(tabs[t]); !text.empty())
            tabUserInfo_->setTabText(t, QString::fromStdString(text));
}

// Until the group exists there is nothing to save, so OK is off and Enter presses Create.
// LoadGroupInfo later brings back the fields and tabs, and c3dCreate_Click turns OK on and makes
// it the default.
void GroupInfoForm::EnterAddMode() {
    txtGroupName_->setEnabled(true);
    for (QWidget* w : std::initializer_list<QWidget*>{lblFullName_, txtFullName_, lblGroupID_, txtGroupID_}) w->hide();
    tabUserInfo_->setTabEnabled(kTabMembers, false);
    tabUserInfo_->setTabEnabled(kTabTrustee, false);
    cmdOk_->setEnabled(false);
    cmdOk_->setDefault(false);
    c3dCreate_->setDefault(true);
}

void GroupInfoForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred only when FitAndRemember reported no remembered place; otherwise this would move the
    // window away from it.
    if (!placeRemembered_) CenterForm(this);
    LeaveBusy();
    (addMode_ ? txtGroupName_ : txtFullName_)->setFocus();
}

void GroupInfoForm::LoadGroupInfo(const std::string& name) {
    TraceScope trace(kModule, "LoadGroupInfo");
    c3dCreate_->hide();
    for (QWidget* w : std::initializer_list<QWidget*>{lblFullName_, txtFullName_, lblGroupID_, txtGroupID_}) w->show();
    // cmdOk_Click takes the group to save from this box, so the name must not change once the
    // group is loaded.
    txtGroupName_->setReadOnly(true);
    tabUserInfo_->setTabEnabled(kTabMembers, true);
    tabUserInfo_->setTabEnabled(kTabTrustee, true);

    std::string fullName, id;
    NameList members;
    std::int16_t count = 0;
    GetGroupData(name, fullName, members, count, id);
    txtGroupID_->setText(QString::fromStdString(id));
    SetText(txtGroupName_, name);
    SetText(txtFullName_, TrimBlanks(fullName));
    // Read back from the box instead of copying fullName, so trimming or the length limit does not
    // count as a change. A stored "Sales  " is shown as "Sales", and OK compares with "Sales".
    loadedFullName_ = Text(txtFullName_);

    NetMgt_GetUserList(SelectedServer);
    members_->left->clear();
    members_->right->clear();
    // Each user in UserList, numbered from 1, goes into one of the two lists. With USER1 to USER3
    // and USER2 a member, the left list gets USER1 and USER3 and the right list USER2.
    ListWidgetBox notMembers(members_->left), inGroup(members_->right);
    for (int u = 1; u <= UserCount; ++u)
        (IsInNameList(members, count, UserList[u].Name) ? inGroup : notMembers).Add(UserList[u].Name);
    // Taken from the sorted list, as cmdOk_Click does. A name moved out and back gives the same
    // sequence and so no difference.
    loadedMembers_ = ListItems(members_->right);

    SetGridData(SelectedServer, kObjectTypeGroup, Text(txtGroupName_), *grdTrustee_);
    // Reset after the grid is filled, so that loading does not count as a change by the user.
    TrusteeChanged = 0;
}

void GroupInfoForm::c3dCreate_Click() {
    const std::int16_t depth = TraceDepth();
    // Declared outside the try block because the catch needs it: when CreateGroupObject has set it
    // before an error, a second message follows the report.
    bool sent = false;
    try {
        TraceScope trace(kModule, "c3dCreate_Click");
        const std::string typed = TrimBlanks(Text(txtGroupName_));
        if (typed.empty()) {
            Ui().MessageBox(LoadText(1325), kStyleExclamation, "");
            txtGroupName_->setFocus();
            return;
        }
        // Checked as typed: a character the code page lacks would be '?' once upper-cased.
        if (const int problem = ObjectNameProblem(typed)) {
            Ui().MessageBox(ObjectNameMessage(problem, typed), kStyleExclamation, "");
            txtGroupName_->setFocus();
            return;
        }
        // Typing " sales " gives "sales" after trimming and "SALES" here. That form goes into the
        // box and is used for the look-up, the creation and the load.
        const std::string name = WireUpperCase(typed);
        EnterBusy();
        SetText(txtGroupName_, name);
        // Without a list window the creation is tried directly. A name already listed is not
        // created again: the user is told, and the existing group is then loaded for editing.
        if (!groupList_ || FindListItem(ListWidgetBox(groupList_->List()), name) < 0) {
            if (!CreateGroupObject(name, &sent)) {
                LeaveBusy();
                // The request reads nothing back; the look-up found no such group.
                Ui().MessageBox(LoadText(1394, {{"|1", name}}), kStyleExclamation, "");
                txtGroupName_->setFocus();
                return;
            }
        } else {
            Ui().MessageBox(LoadText(1326), kStyleInformation, "");
        }
        LoadGroupInfo(name);
        // Reached when the load went through. If LoadGroupInfo raises an error, OK stays disabled,
        // so a half-read group cannot be written back.
        addMode_ = 0;
        LeaveBusy();
        ListChanged = -1;
        LastEditedName = name;
        cmdOk_->setEnabled(true);
        c3dCreate_->setDefault(false);
        cmdOk_->setDefault(true);
        txtFullName_->setFocus();
    } catch (const RaisedError& e) {
        LeaveBusy();
        ReportError(depth, e.Number(), e.Source(), e.Description());
        if (sent) Ui().MessageBox(LoadText(1407, {{"|1", Text(txtGroupName_)}}), kStyleExclamation, "");
    }
}

void GroupInfoForm::tabUserInfo_TabActivate(int tab) {
    TraceScope trace(kModule, "tabUserInfo_TabActivate " + std::to_string(tab));
    // Qt reports -1 when no tab is current, so the range is checked before indexing. Tab 1 gives
    // topic 531.
    if (tab >= kTabInfo && tab <= kTabTrustee) setProperty("helpTopic", kHelpTopics[tab]);
}

void GroupInfoForm::cmdOk_Click() {
    const std::int16_t depth = TraceDepth();
    const std::string group = Text(txtGroupName_);
    SaveChanges changes;
    // Has three states for PartialSaveMessage: empty means the rights were not changed, false that
    // they were changed but not yet written, true that the write returned.
    std::optional<bool> trusteeWritten;
    try {
        TraceScope trace(kModule, "cmdOk_Click");
        if (const int problem = FullNameProblem(Text(txtFullName_))) {
            Ui().MessageBox(ObjectNameMessage(problem, Text(txtFullName_)), kStyleExclamation, "");
            txtFullName_->setFocus();
            return;
        }
        EnterBusy();
        ForgetLastSave();
        const std::vector<std::string> members = ListItems(members_->right);
        // Built before the first write, so the catch can compare loaded and wanted values however
        // far the save got.
        changes = {Text(txtFullName_) != loadedFullName_, false, loadedMembers_, members};
        // Copied before the writes, so the later test gives the same answer whatever the calls do
        // to the global.
        const bool trusteeChanged = TrusteeChanged != 0;
        if (trusteeChanged) trusteeWritten = false;
        PutGroupData(group, Text(txtFullName_), members, static_cast<std::int16_t>(members.size()));
        GetGridData_SetRights(kObjectTypeGroup, group, *grdTrustee_);
        if (trusteeChanged) trusteeWritten = true;
        LeaveBusy();
        // Reached when both writes returned. After an error the window stays open with the user's
        // entries still in it.
        accept();
    } catch (const RaisedError& e) {
        LeaveBusy();
        ReportError(depth, e.Number(), e.Source(), e.Description());
        if (const std::string partial = PartialSaveMessage(group, true, changes, trusteeWritten); !partial.empty())
            Ui().MessageBox(partial, kStyleExclamation, "");
    }
}

void GroupInfoForm::CmdCancel_Click() { reject(); }

}  // namespace nimbrel::admin
