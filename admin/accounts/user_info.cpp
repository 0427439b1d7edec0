/*
 * Shows and edits one user account in a dialog, and in add mode first creates that account and
 * then turns into the edit window for it. LoadUserInfo fills the controls and keeps what was
 * loaded in the loaded members, which cmdOk_Click compares with the controls to describe what a
 * save changes. The form shares globals with other modules, among them AddMode, SelectedServer,
 * TrusteeChanged, ListChanged and LastEditedName, so the order in which they are set and reset
 * matters. Handlers that talk to the server catch RaisedError, leave the busy state first and only
 * then show messages.
 */
#include "admin/accounts/user_info.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "admin/accounts/account_list_window.h"
#include "admin/accounts/list_widget_box.h"
#include "admin/accounts/member_lists.h"
#include "admin/accounts/spoken.h"
#include "admin/accounts/trustee_grid.h"
#include "admin/accounts/window_size.h"
#include "admin/core/global.h"
#include "admin/core/home_directory.h"
#include "admin/core/netware_calls.h"
#include "admin/core/object_names.h"
#include "admin/core/trustee.h"
#include "admin/password_dialog.h"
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
#include "netmgt/request.h"
#include "netmgt/server_table.h"

namespace nimbrel::admin {

namespace {

constexpr QSize kDesignSize(397, 301);  // 5955 x 4515 twips
constexpr const char* kModule = "frmUserInfo";
// These indexes must match the order of the addTab calls in BuildControls and of the text numbers
// in PutCaptions.
constexpr int kTabInfo = 0, kTabLoginScript = 1, kTabGroups = 2, kTabTrustee = 3;
constexpr int kMaxUserName = 47;
constexpr int kMaxFullName = 32;
constexpr std::size_t kHomeFolderPrefix = 8;

std::string Text(const QLineEdit* box) { return box->text().toStdString(); }
// Cuts the text at its first zero character, so a fixed-length name read from the server shows
// without its tail.
void SetText(QLineEdit* box, const std::string& text) { box->setText(QString::fromStdString(CutAtZero(text))); }

// SelectedServer is a 1-based index: with a ServerStructure of size 3, only 1 and 2 give a name.
// Anything outside that range gives an empty string instead of reading past the table.
std::string ServerName() {
    if (SelectedServer < 1 || SelectedServer >= static_cast<std::int16_t>(ServerStructure.size())) return {};
    return ServerStructure[SelectedServer].ServerName;
}

}  // namespace

// Builds the text that tells which parts of a failed save were written and which were not.
// trusteeWritten has three states: no value when no trustee right was changed, false when writing
// them did not finish, true when it did. Example: rights written but the supervisor equivalence
// not gives text 1409 as saved and text 1397 as unsaved, both put into text 1395.
std::string PartialSaveMessage(const std::string& objectName, bool ofGroup, const SaveChanges& changes,
                               std::optional<bool> trusteeWritten) {
    const SaveReport report = ReportLastSave(changes);
    // The group window shares this function, so ofGroup picks the wording for membership steps:
    // leaving is text 1400 for a group and 1398 for a user, joining 1401 and 1399.
    auto describe = [ofGroup](const SaveStep& step) {
        switch (step.kind) {
        case SaveStep::FullName: return LoadText(1396);
        case SaveStep::Equivalence: return LoadText(1397);
        case SaveStep::LeaveGroup: return LoadText(ofGroup ? 1400 : 1398, {{"|1", step.name}});
        case SaveStep::JoinGroup: return LoadText(ofGroup ? 1401 : 1399, {{"|1", step.name}});
        }
        return std::string();
    };
    std::string saved, unsaved;
    // Puts a comma before every part but the first, so two parts read "a, b".
    auto add = [](std::string& into, const std::string& what) { into += (into.empty() ? "" : ", ") + what; };
    for (const SaveStep& step : report.saved) add(saved, describe(step));
    for (const SaveStep& step : report.unsaved) add(unsaved, describe(step));
    if (trusteeWritten) add(*trusteeWritten ? saved : unsaved, LoadText(1409));
    // Every change reached the server (or none was made): nothing to tell beyond the error.
    if (unsaved.empty()) return {};
    // Nothing was written at all; text 1402 fills the saved part so that the sentence has no gap.
    if (saved.empty()) saved = LoadText(1402);
    return LoadText(1395, {{"|1", objectName}, {"|2", saved}, {"|3", unsaved}});
}

// Builds and captions the controls, then either prepares an empty add form or loads the user named
// by EditObjectName. The fitting to size comes last, when captions and font, which decide how much
// room is needed, are in place.
UserInfoForm::UserInfoForm(QWidget* owner, AccountListWindow* userList) : QDialog(owner), userList_(userList) {
    TraceScope trace(kModule, "Form_Load");
    setObjectName("frmUserInfo");
    BuildControls();
    PutCaptions();
    grdTrustee_->InitGrid();
    ListChanged = 0;
    // The form keeps its own copy of the mode; c3dCreate_Click later clears both this copy and the
    // global.
    addMode_ = AddMode;
    tabUserInfo_->setTabEnabled(kTabInfo, true);
    tabUserInfo_->setTabEnabled(kTabLoginScript, false);
    // The tab is hidden, not removed, so Groups and Trustee keep the indexes 2 and 3.
    tabUserInfo_->setTabVisible(kTabLoginScript, false);
    if (addMode_) {
        EnterAddMode();
    } else {
        cmdOk_->setEnabled(true);
        // Data, groups and trustee rights: a window shown half-read could save blanks back.
        LongAction load(windowTitle().toStdString(), LongAction::MustFinish);
        LoadUserInfo(EditObjectName, EditHomeDirectory);
        // No group has been edited yet, so an OK without a visit to the Groups tab passes 0 to
        // PutUserData.
        groupsChanged_ = 0;
    }
    ApplyDisplayFont(this);
    groups_->NameControls();
    txtLoginScript_->setAccessibleName(Spoken(tabUserInfo_->tabText(kTabLoginScript)));
    placeRemembered_ = FitAndRemember(this, kDesignSize);
}

UserInfoForm::~UserInfoForm() {
    // The trustee table belongs to the window open now.
    TrusteeTable.clear();
}

void UserInfoForm::BuildControls() {
    resize(kDesignSize);
    auto* layout = new QVBoxLayout(this);
    tabUserInfo_ = new QTabWidget(this);
    tabUserInfo_->setObjectName("tabUserInfo");
    layout->addWidget(tabUserInfo_, 1);

    auto* info = new QWidget;
    auto* form = new QFormLayout(info);
    lblUserName_ = new QLabel("&User Name :");
    lblUserName_->setObjectName("lblUserName");
    txtUserName_ = new QLineEdit;
    txtUserName_->setObjectName("txtUserName");
    txtUserName_->setMaxLength(kMaxUserName);
    lblPathToCreate_ = new QLabel("Path to Create User's &Home Directory :");
    lblPathToCreate_->setObjectName("lblPathToCreate");
    txtPath_ = new QLineEdit;
    txtPath_->setObjectName("txtPath");
    lblFullName_ = new QLabel("&Full Name:");
    lblFullName_->setObjectName("lblFullName");
    txtFullName_ = new QLineEdit;
    txtFullName_->setObjectName("txtFullName");
    txtFullName_->setMaxLength(kMaxFullName);
    chkSupervisor_ = new QCheckBox("&Supervisor Security Equivalent");
    chkSupervisor_->setObjectName("chkSupervisor");
    c3dCreate_ = new QPushButton("C&reate");
    c3dCreate_->setObjectName("c3dCreate");
    c3dPassword_ = new QPushButton("Change &Password");
    c3dPassword_->setObjectName("c3dPassword");
    lblUserName_->setBuddy(txtUserName_);
    lblPathToCreate_->setBuddy(txtPath_);
    lblFullName_->setBuddy(txtFullName_);
    form->addRow(lblUserName_);
    form->addRow(txtUserName_);
    form->addRow(lblPathToCreate_);
    form->addRow(txtPath_);
    form->addRow(lblFullName_);
    form->addRow(txtFullName_);
    form->addRow(chkSupervisor_);
    auto* infoButtons = new QHBoxLayout;
    infoButtons->addWidget(c3dCreate_);
    infoButtons->addWidget(c3dPassword_);
    infoButtons->addStretch();
    form->addRow(infoButtons);
    tabUserInfo_->addTab(info, "&Info");

    auto* script = new QWidget;
    auto* scriptLayout = new QVBoxLayout(script);
    txtLoginScript_ = new QPlainTextEdit;
    txtLoginScript_->setObjectName("txtLoginScript");
    scriptLayout->addWidget(txtLoginScript_);
    tabUserInfo_->addTab(script, "&Login Script");

    // Created without a parent; addTab on the next line hands it to the tab widget, which then
    // owns it.
    groups_ = new MemberLists(nullptr, "lblNotMemberOfGroups", "lstTotalGroups", "lblMemberOfGroups", "lstUserGroups");
    tabUserInfo_->addTab(groups_, "&Groups");

    tabUserInfo_->addTab(TrusteeGridWidget::NewTab(&grdTrustee_), "&Trustee");

    cmdOk_ = new QPushButton("OK", this);
    cmdOk_->setObjectName("cmdOk");
    cmdCancel_ = new QPushButton("Cancel", this);
    cmdCancel_->setObjectName("cmdCancel");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOk_);
    buttons->addWidget(cmdCancel_);
    layout->addLayout(buttons);
    cmdOk_->setDefault(true);

    connect(c3dCreate_, &QPushButton::clicked, this, &UserInfoForm::c3dCreate_Click);
    connect(c3dPassword_, &QPushButton::clicked, this, &UserInfoForm::c3dPassword_Click);
    connect(cmdOk_, &QPushButton::clicked, this, &UserInfoForm::cmdOk_Click);
    connect(cmdCancel_, &QPushButton::clicked, this, &UserInfoForm::cmdCancel_Click);
    // Connected after the tabs are added, because QTabWidget emits currentChanged when its first
    // tab goes in, and the handler would then run while the window is still being built.
    connect(tabUserInfo_, &QTabWidget::currentChanged, this, &UserInfoForm::tabUserInfo_TabActivate);
    txtUserName_->installEventFilter(this);
}

void UserInfoForm::PutCaptions() {
    setWindowTitle("User Info...");
    ApplyCaption(this, 1344);
    ApplyCaption(cmdOk_, 256);
    ApplyCaption(cmdCancel_, 257);
    ApplyCaption(lblUserName_, 1347);
    ApplyCaption(lblPathToCreate_, 1348);
    ApplyCaption(lblFullName_, 1317);
    ApplyCaption(chkSupervisor_, 1350);
    ApplyCaption(c3dCreate_, 262);
    ApplyCaption(c3dPassword_, 1351);
    groups_->leftLabel->setText("Groups Not Belonged to :");
    groups_->rightLabel->setText("Groups Belongs to :");
    ApplyCaption(groups_->leftLabel, 1353);
    ApplyCaption(groups_->rightLabel, 1352);
    // In tab order. A tab whose text is empty keeps the English caption given in BuildControls.
    const int tabs[4] = {1313, 1346, 1345, 1315};
    for (int t = 0; t < 4; ++t)
        if (const std::string text = LoadText(tabs[t]); !text.empty())
            tabUserInfo_->setTabText(t, QString::fromStdString(text));
}

// Reduces the window to what creating a user needs. Groups, Trustee and OK stay disabled until the
// account exists; LoadUserInfo opens the tabs again and c3dCreate_Click enables OK.
void UserInfoForm::EnterAddMode() {
    const QColor buttonText = palette().color(QPalette::ButtonText);
    for (QLabel* label : {lblUserName_, lblPathToCreate_}) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, buttonText);
        label->setPalette(p);
    }
    txtPath_->setText("SYS:");
    lblFullName_->hide();
    txtFullName_->hide();
    c3dPassword_->hide();
    chkSupervisor_->show();
    tabUserInfo_->setTabEnabled(kTabGroups, false);
    tabUserInfo_->setTabEnabled(kTabTrustee, false);
    cmdOk_->setEnabled(false);
    // Enter must press Create here, as OK is disabled; c3dCreate_Click swaps the default back once
    // the user is loaded.
    cmdOk_->setDefault(false);
    c3dCreate_->setDefault(true);
}

void UserInfoForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centres the window only when FitAndRemember found no remembered place, otherwise that place
    // would be lost.
    if (!placeRemembered_) CenterForm(this);
    LeaveBusy();
    (addMode_ ? txtUserName_ : txtFullName_)->setFocus();
}

// Watches the user name box for Enter and for losing the focus. Moving the focus to the path box
// raises FocusOut here in turn, so Enter also proposes the home directory.
bool UserInfoForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtUserName_) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                txtPath_->setFocus();
                // Consumes the key; passed on, Enter would press the dialog's default button and
                // start the creation before the path was seen.
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            txtUserName_LostFocus();
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Proposes a home directory from at most the first 8 characters of the name: "johnsmith2" gives
// SYS:\JOHNSMIT. It replaces whatever the path box holds each time the name box loses the focus.
void UserInfoForm::txtUserName_LostFocus() {
    // Once a user is loaded the name is read-only, and the path shown is the real home directory,
    // which must not be overwritten.
    if (txtUserName_->isReadOnly()) return;
    const std::string name = WireUpperCase(Utf8Left(Text(txtUserName_), kHomeFolderPrefix));
    txtPath_->setText(QString::fromStdString("SYS:\\" + name));
}

// Turns the window into the edit form of an account and fills it from the server. It runs from the
// constructor for an existing user and from c3dCreate_Click after a creation; addMode_ tells the
// two apart and must still be set in the second case.
void UserInfoForm::LoadUserInfo(const std::string& name, const std::string& homeDirectory) {
    TraceScope trace(kModule, "LoadUserInfo");
    c3dCreate_->hide();
    lblPathToCreate_->setText("Home Directory :");
    ApplyCaption(lblPathToCreate_, 1349);
    SetText(txtUserName_, name);
    SetText(txtPath_, TrimBlanks(homeDirectory));
    txtUserName_->setReadOnly(true);
    txtPath_->setReadOnly(true);
    for (QWidget* w : std::initializer_list<QWidget*>{lblFullName_, txtFullName_, c3dPassword_, chkSupervisor_})
        w->show();
    // The built-in supervisor account cannot have its equivalence changed. Both names are trimmed
    // before the comparison, so padding does not hide a match.
    chkSupervisor_->setEnabled(TrimBlanks(CutAtZero(name)) != TrimBlanks(SupervisorUser));
    tabUserInfo_->setTabEnabled(kTabGroups, true);
    tabUserInfo_->setTabEnabled(kTabTrustee, true);

    std::string fullName;
    NameList groups;
    std::int16_t groupCount = 0;
    std::int16_t supervisor = 0;
    GetUserData(name, fullName, groups, groupCount, supervisor);
    SetText(txtFullName_, TrimBlanks(fullName));
    chkSupervisor_->setChecked(supervisor != 0);
    // Read back from the box, not taken from fullName, since the box cuts at a zero character and
    // at 32 characters. Otherwise an untouched name could count as changed at OK.
    loadedFullName_ = Text(txtFullName_);
    loadedSupervisor_ = chkSupervisor_->isChecked();

    NetMgt_GetGroupList(SelectedServer);
    QStringList total, member;
    // GroupList is 1-based. Each group goes to exactly one side: the right list if the user
    // belongs to it, the left one if not.
    for (int g = 1; g <= GroupCount; ++g)
        (IsInNameList(groups, groupCount, GroupList[g]) ? member : total).push_back(ListText(GroupList[g]));
    FillSorted(groups_->left, total);
    FillSorted(groups_->right, member);
    // Taken from the filled list, so it has the same sorted order as the list cmdOk_Click reads
    // later.
    loadedGroups_ = ListItems(groups_->right);

    if (!addMode_) {
        SetGridData(SelectedServer, kObjectTypeUser, Text(txtUserName_), *grdTrustee_);
    } else {
        // A user just created: the grid is filled when its tab is first shown.
        grdTrustee_->SetRows(1);
    }
    // Reset after the grid is filled, so that only clicks made from now on count as changes.
    TrusteeChanged = 0;
}

// Checks the name and path, creates the home folders and the account, then reloads the window as
// an edit form. A name already in the user list creates nothing: after a message the window goes
// on with that existing user.
void UserInfoForm::c3dCreate_Click() {
    // Taken before the TraceScope opens, so that ReportError gets the depth at which this handler
    // was entered.
    const std::int16_t depth = TraceDepth();
    // Handed to CreateUserAccount and declared outside the try, so the catch block can still tell
    // whether the request had gone out.
    bool sent = false;
    try {
        TraceScope trace(kModule, "c3dCreate_Click");
        const std::string name = TrimBlanks(Text(txtUserName_));
        if (name.empty()) {
            Ui().MessageBox(LoadText(1354), kStyleExclamation, "");
            txtUserName_->setFocus();
            return;
        }
        // Checked as typed: a character the code page lacks would be '?' once upper-cased.
        if (const int problem = ObjectNameProblem(name)) {
            Ui().MessageBox(ObjectNameMessage(problem, name), kStyleExclamation, "");
            txtUserName_->setFocus();
            return;
        }
        if (TrimBlanks(Text(txtPath_)).empty()) {
            Ui().MessageBox(LoadText(1355), kStyleExclamation, "");
            txtPath_->setText(QString::fromStdString("SYS:\\" + WireUpperCase(name)));
            txtPath_->setFocus();
            return;
        }
        EnterBusy();
        SetText(txtUserName_, WireUpperCase(name));
        // Read back from the box, so the look-up, the request and the later reload all use the
        // upper-cased name as shown.
        const std::string user = Text(txtUserName_);
        if (userList_ && FindListItem(ListWidgetBox(userList_->List()), user) >= 0) {
            Ui().MessageBox(LoadText(1356), kStyleInformation, "");
        } else {
            // No plan means the typed path cannot be used; nothing has been created at that point
            // and the user can correct it.
            const auto plan = PlanHomeDirectory(ServerName(), TrimBlanks(Text(txtPath_)));
            if (!plan) {
                LeaveBusy();
                Ui().MessageBox(LoadText(1403, {{"|1", Text(txtPath_)}}), kStyleExclamation, "");
                txtPath_->setFocus();
                return;
            }
            CreateHomeFolders(*plan);
            // Shows the path as planned, which is also the one sent with the account and passed to
            // LoadUserInfo below.
            SetText(txtPath_, plan->path);
            if (!CreateUserAccount(user, plan->path, chkSupervisor_->isChecked() ? -1 : 0, &sent)) {
                LeaveBusy();
                // With kNotOpen there is nothing left to correct in this window, so it closes
                // without a further message.
                if (LastResult == kNotOpen) {
                    reject();
                    return;
                }
                // The request reads nothing back; the look-up found no such user.
                Ui().MessageBox(LoadText(1393, {{"|1", user}}), kStyleExclamation, "");
                txtUserName_->setFocus();
                return;
            }
        }
        // Must come before addMode_ is cleared: LoadUserInfo then leaves the grid with its heading
        // row only, and the Trustee tab fills it when first opened.
        LoadUserInfo(user, Text(txtPath_));
        addMode_ = 0;
        groupsChanged_ = 0;
        AddMode = 0;
        // Tells the code that opened the window that the list has changed, and LastEditedName
        // which name it concerns.
        ListChanged = -1;
        LastEditedName = user;
        cmdOk_->setEnabled(true);
        c3dCreate_->setDefault(false);
        cmdOk_->setDefault(true);
        txtFullName_->setFocus();
        LeaveBusy();
    } catch (const RaisedError& e) {
        LeaveBusy();
        ReportError(depth, e.Number(), e.Source(), e.Description());
        // The request went out before the failure: the user may well exist now.
        if (sent) Ui().MessageBox(LoadText(1406, {{"|1", Text(txtUserName_)}}), kStyleExclamation, "");
    }
}

void UserInfoForm::tabUserInfo_TabActivate(int tab) {
    const std::int16_t depth = TraceDepth();
    try {
        TraceScope trace(kModule, "tabUserInfo_TabActivate " + std::to_string(tab));
        EnterBusy();
        if (tab == kTabInfo) {
            helpTopic_ = 524;
        } else if (tab == kTabGroups) {
            helpTopic_ = 519;
            // Opening the tab is what marks the groups for saving, whether or not a name is moved.
            // The lists can only be edited here, so no edit goes unmarked.
            groupsChanged_ = -1;
        } else if (tab == kTabTrustee) {
            helpTopic_ = 522;
            // Rows counts the heading row, so 1 means no volume is loaded yet. A filled grid is
            // left alone, which keeps marks not yet saved when the user switches tabs.
            if (grdTrustee_->Rows() == 1)
                SetGridData(SelectedServer, kObjectTypeUser, Text(txtUserName_), *grdTrustee_);
        }
        setProperty("helpTopic", helpTopic_);
        LeaveBusy();
    } catch (const RaisedError& e) {
        LeaveBusy();
        ReportError(depth, e.Number(), e.Source(), e.Description());
    }
}

void UserInfoForm::c3dPassword_Click() {
    TraceScope trace(kModule, "c3dPassword_Click");
    // ShowPasswordDialog gets only the window, so the user concerned is named through this global
    // beforehand.
    EditObjectName = Text(txtUserName_);
    ShowPasswordDialog(this);
}

// Writes the trustee rights first, then the user's data, and closes only when both succeed. On an
// error the window stays open with its contents. user, changes and trusteeWritten are declared
// outside the try because the catch block needs them for the message.
void UserInfoForm::cmdOk_Click() {
    const std::int16_t depth = TraceDepth();
    const std::string user = Text(txtUserName_);
    SaveChanges changes;
    std::optional<bool> trusteeWritten;
    try {
        TraceScope trace(kModule, "cmdOk_Click");
        if (const int problem = FullNameProblem(Text(txtFullName_))) {
            Ui().MessageBox(ObjectNameMessage(problem, Text(txtFullName_)), kStyleExclamation, "");
            txtFullName_->setFocus();
            return;
        }
        EnterBusy();
        // Done before the first write, so that a failure in this save is not described with the
        // steps of an earlier one.
        ForgetLastSave();
        const std::vector<std::string> members = ListItems(groups_->right);
        // Without a visit to the Groups tab the old and new memberships are the same list, so no
        // joining or leaving is reported.
        changes = {Text(txtFullName_) != loadedFullName_, chkSupervisor_->isChecked() != loadedSupervisor_,
                   loadedGroups_, groupsChanged_ ? members : loadedGroups_};
        // Kept in a local so that the test after the call does not depend on what
        // GetGridData_SetRights leaves in TrusteeChanged.
        const bool trusteeChanged = TrusteeChanged != 0;
        // Stays false if the next call raises an error, which lists the rights as unsaved. If
        // PutUserData fails instead, it is already true and they are listed as saved.
        if (trusteeChanged) trusteeWritten = false;
        GetGridData_SetRights(kObjectTypeUser, user, *grdTrustee_);
        if (trusteeChanged) trusteeWritten = true;
        PutUserData(user, Text(txtPath_), Text(txtFullName_), txtLoginScript_->toPlainText().toStdString(), members,
                    static_cast<std::int16_t>(members.size()), groupsChanged_,
                    chkSupervisor_->isChecked() ? std::int16_t{-1} : std::int16_t{0});
        LeaveBusy();
        accept();
    } catch (const RaisedError& e) {
        LeaveBusy();
        ReportError(depth, e.Number(), e.Source(), e.Description());
        // Never leave a half-saved user without saying what reached the server.
        if (const std::string partial = PartialSaveMessage(user, false, changes, trusteeWritten); !partial.empty())
            Ui().MessageBox(partial, kStyleExclamation, "");
    }
}

// Drops the edits in the window, but an account already made with Create stays on the server.
void UserInfoForm::cmdCancel_Click() { reject(); }

}  // namespace nimbrel::admin
