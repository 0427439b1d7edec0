// The user and group windows, offscreen, against a simulated server in
// process: what they show, what they send, and what happens when the server
// changes or goes away while a question is open.
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <optional>

#include "admin/accounts/group_info.h"
#include "admin/accounts_windows.h"
#include "admin/accounts/group_list.h"
#include "admin/accounts/trustee_grid.h"
#include "admin/accounts/user_info.h"
#include "admin/accounts/user_list.h"
#include "admin/core/global.h"
#include "admin/core/netware_calls.h"
#include "admin/core/object_names.h"
#include "admin/modal.h"
#include "admin/password_dialog.h"
#include "admin/texts_table.h"
#include "common/texts.h"
#include "common/trace.h"
#include "netmgt/channel.h"
#include "netmgt/objects_accounts.h"
#include "netmgt/objects_lists.h"
#include "netmgt/objects_sets.h"
#include "netmgt/server_table.h"
#include "tests/admin/accounts_world.h"
#include "tests/ipsetter/qt_scripted_ui.h"

using namespace nimbrel;
using namespace nimbrel::admin;
using nimbrel::testing::AccountsWorld;
using Names = std::vector<std::string>;

namespace {

// The scripted user, who can also change the world while a box is open.
class HookedUi : public nimbrel::testing::QtScriptedUi {
public:
    // When set, receives the text of a box before the scripted answer is given. init() clears it,
    // so a hook never carries over into the next test, where its captured locals would be gone.
    std::function<void(const std::string&)> onBox;
    int MessageBox(const std::string& text, int style, const std::string& title) override {
        // The hook runs before the queued answer is returned, so to the calling window the world
        // has already changed by the time the user answers.
        if (onBox) onBox(text);
        return QtScriptedUi::MessageBox(text, style, title);
    }
};

// Returns the rows in display order, so comparing the result with a list of names also checks the
// order of the list.
Names Items(const QListWidget* list) {
    Names out;
    for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
    return out;
}

// Replaces the selection with exactly these names. The check for a missing name leaves only this
// helper: the test is marked as failed, but the caller still runs on.
void Select(QListWidget* list, const Names& names) {
    list->clearSelection();
    for (const auto& name : names) {
        const auto found = list->findItems(QString::fromStdString(name), Qt::MatchExactly);
        QVERIFY2(!found.isEmpty(), name.c_str());
        found.front()->setSelected(true);
        // The plain Select flag adds the item to the selection. The default would clear the names
        // chosen before it, and a selection of two would shrink to one. The last name given ends
        // up as the current item.
        list->setCurrentItem(found.front(), QItemSelectionModel::Select);
    }
}

// Finds a control by type and object name at any depth below the window. A missing control ends
// the whole program through qFatal, so callers use the result without a null check.
template <typename T>
T* Child(QWidget* window, const char* name) {
    T* child = window->findChild<T*>(name);
    if (!child) qFatal("no control %s", name);
    return child;
}

bool Contains(const Names& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

// What the server holds for one user, as ReadUser fetched it; supervisor is -1 for yes and 0 for
// no.
struct UserRead {
    std::string fullName;
    Names groups;
    std::int16_t supervisor = 0;
};

// Reads the user back over the current connection, so failing writes must be switched off before
// it is called. Group names are cut at the first zero and trimmed before they are compared. They
// keep the order in which they arrive.
UserRead ReadUser(const std::string& name) {
    UserRead r;
    NameList groups;
    std::int16_t count = 0;
    GetUserData(name, r.fullName, groups, count, r.supervisor);
    for (const auto& g : groups) r.groups.push_back(TrimBlanks(CutAtZero(g)));
    return r;
}

// A server that takes the password change but answers no status for it:
// the result area still holds what the look-up before it left there.
class NoStatusForTheChange : public ChannelBackend {
public:
    // Puts itself in front of the inner backend for as long as it lives. The inner backend is not
    // owned and must outlive this object, because the destructor installs it again.
    explicit NoStatusForTheChange(ChannelBackend& inner) : inner_(inner) { SetChannelBackend(this); }
    ~NoStatusForTheChange() override { SetChannelBackend(&inner_); }
    std::int32_t Open(const std::string& path, int& error) override { return inner_.Open(path, error); }
    std::int64_t ReadAt(std::int32_t handle, std::uint32_t offset, std::span<std::uint8_t> out, int& error) override {
        // Only the first read of the result area after the change is answered from memory. The
        // flag is cleared at once, so later reads go to the inner backend again.
        if (offset == kResultArea && changeSent_) {
            changeSent_ = false;
            // The buffer is zeroed first because the remembered area may be shorter than the read.
            // The read is then reported as complete, and the caller sees an ordinary success with
            // old contents.
            std::fill(out.begin(), out.end(), 0);
            std::copy_n(area_.begin(), std::min(area_.size(), out.size()), out.begin());
            return static_cast<std::int64_t>(out.size());
        }
        const std::int64_t n = inner_.ReadAt(handle, offset, out, error);
        // Keeps the bytes of the latest successful read of the result area. A failed or empty read
        // leaves the earlier copy in place.
        if (offset == kResultArea && n > 0) area_.assign(out.begin(), out.begin() + n);
        return n;
    }
    std::int64_t WriteAt(std::int32_t handle, std::uint32_t offset, std::span<const std::uint8_t> data,
                         int& error) override {
        // The write is noted and still passed on, so the password really changes on the server and
        // only the status for it is held back.
        if (offset == kChangePasswordCode) changeSent_ = true;
        return inner_.WriteAt(handle, offset, data, error);
    }
    void Flush(std::int32_t handle) override { inner_.Flush(handle); }
    int Close(std::int32_t handle) override { return inner_.Close(handle); }

private:
    // The backend that was wrapped, which does the real work and is put back at the end.
    ChannelBackend& inner_;
    // The result area as it was last read, replayed for the read that follows the change.
    std::vector<std::uint8_t> area_;
    // True from the write of the change until the next read of the result area.
    bool changeSent_ = false;
};

}  // namespace

// Drives the forms directly or through the list windows, then checks three things: the boxes
// shown, the lines logged for the server, and the state of the simulated engine. The forms take
// their subject from globals such as EditObjectName and AddMode, so a test sets these before it
// constructs a form. Qt runs init() and cleanup() around each test and around each data row, which
// gives every row a fresh login. Answers to boxes must be queued before the step that raises them.
class AccountsWindowsTest : public QObject {
    Q_OBJECT

private:
    // The simulated server with its log and temporary folder; started and stopped for each test.
    AccountsWorld world;
    HookedUi ui;

    // The login of the selected server, as the main window leaves it.
    void Login(const std::string& user) {
        // A failed login ends only this helper, since the check returns from the function it
        // stands in.
        QVERIFY(world.LoginAs(user));
        ServerStructure[1].UserName = user;
        // The rights are asked of the server and not assumed from the name, so ADMIN counts as a
        // supervisor and JOE does not.
        IsSupervisor = NetMgtGetIsSupervisorRights(1, user);
        // Drops the lines of the login itself, so a test that finds the log empty knows that its
        // own steps sent nothing.
        world.log->Clear();
    }
    // Every dialog shown modally is handed to `play`, which must close it.
    void Play(std::function<void(QDialog&)> play) { SetModalDriverForTests(std::move(play)); }

private slots:
    // The texts are installed once for the whole run, because the expected messages are built with
    // LoadText from the same table the windows use.
    void initTestCase() {
        ClearTextTablesForTests();
        InstallTextTable(QuillonTexts());
    }
    // The world must be started before the login. The default login is SUPERVISOR, and tests that
    // need fewer rights log in again themselves.
    void init() {
        // Some tests switch to the Japanese bank and do not switch back, so each test begins by
        // returning to bank 0.
        SetTextBankOffsetForTests(0);
        ResetTraceForTests();
        world.Start();
        ui.Reset();
        ui.onBox = nullptr;
        // Makes the user list carry home directories, which createUserEndToEnd compares after its
        // save.
        UserListReadsHomeDirectories = true;
        Login("SUPERVISOR");
    }
    // Everything is taken down before the two checks, because a failing check returns at once and
    // would otherwise leave the world running for the next test.
    void cleanup() {
        // The driver holds references to locals of the test that has just ended, so it is removed
        // first.
        SetModalDriverForTests(nullptr);
        world.Stop();
        UserListReadsHomeDirectories = false;
        // A box for which the test had not prepared an answer fails the test here, even when its
        // own checks passed.
        QVERIFY2(ui.Unexpected().empty(), ui.Unexpected().empty() ? "" : ui.Unexpected().front().c_str());
        QVERIFY(TraceStack().empty());
    }

    void listButtonsFollowTheLogin_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("active");
        QTest::newRow("supervisor") << "SUPERVISOR" << true;
        QTest::newRow("equivalent") << "ADMIN" << true;
        QTest::newRow("plain user") << "JOE" << false;
    }
    // The buttons come in pairs: index 1 is the active look and index 0 the inactive one. Exactly
    // one of each pair must show, depending on the rights of the login.
    void listButtonsFollowTheLogin() {
        QFETCH(QString, user);
        QFETCH(bool, active);
        Login(user.toStdString());
        for (int kind = 0; kind < 2; ++kind) {
            std::unique_ptr<AccountListWindow> list;
            if (kind == 0) list = std::make_unique<UserListForm>();
            else {
                // The group form shows the list already loaded, so the groups are fetched before
                // it is constructed.
                NetMgt_GetGroupList(SelectedServer);
                list = std::make_unique<GroupListForm>();
            }
            for (const char* button : {"c3dAdd", "c3dEdit", "c3dDel"}) {
                const QString name(button);
                // isVisibleTo tells whether the button would show if the list did, so the windows
                // need not be opened on screen.
                QCOMPARE(Child<QToolButton>(list.get(), (name + "(1)").toUtf8())->isVisibleTo(list.get()), active);
                QCOMPARE(Child<QToolButton>(list.get(), (name + "(0)").toUtf8())->isVisibleTo(list.get()), !active);
            }
        }
        UserListForm users;
        // Everyone sees every user, as the server lists them.
        QCOMPARE(Items(users.List()), (Names{"ADMIN", "ANN", "JO", "JOE", "SUPERVISOR"}));
    }

    // The main window's Users and Groups buttons end here.
    void toolbarHooksOpenTheLists() {
        // Collects the object names in the order in which the windows open. The driver must close
        // each dialog, or the Show call that opened it would not return.
        Names opened;
        Play([&](QDialog& dialog) {
            opened.push_back(dialog.objectName().toStdString());
            QVERIFY(dynamic_cast<AccountListWindow*>(&dialog)->List()->count() > 0);
            dialog.accept();
        });
        ShowUserListWindow(nullptr);
        NetMgt_GetGroupList(SelectedServer);
        ShowGroupListWindow(nullptr);
        QCOMPARE(opened, (Names{"frmUserList", "frmGroupList"}));
    }

    // Without supervisor rights Edit shows only its inactive look, yet a
    // double click (or Enter) in either list still opens the object.
    void doubleClickOpensWithEditHidden() {
        // JOE has no supervisor rights, so the active Edit button is hidden in both lists, which
        // the loop confirms before it tries the other ways in.
        Login("JOE");
        NetMgt_GetGroupList(SelectedServer);
        UserListForm users;
        GroupListForm groups;
        const std::pair<AccountListWindow*, std::string> lists[] = {{&users, "ANN"}, {&groups, "SALES"}};
        for (const auto& [list, name] : lists) {
            QVERIFY(!Child<QToolButton>(list, "c3dEdit(1)")->isVisibleTo(list));
            Names opened;
            Play([&](QDialog& dialog) {
                opened.push_back(dialog.objectName().toStdString());
                dialog.reject();
            });
            list->show();
            // The list must really be on screen before it is given the focus and the key press.
            QVERIFY(QTest::qWaitForWindowExposed(list));
            list->List()->setFocus();
            Select(list->List(), {name});
            // The double click is sent as the signal of the list, with the item that Select made
            // current. The Return key then goes through the normal key handling.
            emit list->List()->itemDoubleClicked(list->List()->currentItem());
            QTest::keyClick(list->List(), Qt::Key_Return);
            list->hide();
            const std::string window = list == &users ? "frmUserInfo" : "frmGroupInfo";
            // Two entries mean that each gesture opened the window once; a gesture handled twice
            // would give a third.
            QCOMPARE(opened, (Names{window, window}));
        }
    }

    // The trustee grid's own procedures leave their trace entries in the log.
    void trusteeGridIsTraced() {
        // The program identity decides where the log goes: the name "Quillon" and the folder of
        // the test world give the file Quillon.Log that is read back below.
        ProgramIdentity id;
        id.exeName = "Quillon";
        id.programFolder = world.dir->Path();
        SetProgramIdentity(id);
        LogOpen();
        SetLogFlag(-1);
        NetMgt_GetGroupList(SelectedServer);
        for (const char* window : {"frmUserInfo", "frmGroupInfo"}) {
            // The form reads these globals when it is constructed. AddMode 0 opens an existing
            // object, here JOE or the group STAFF.
            EditObjectName = window == std::string("frmUserInfo") ? "JOE" : "STAFF";
            EditHomeDirectory = "";
            AddMode = 0;
            std::unique_ptr<QDialog> info;
            if (window == std::string("frmUserInfo")) info = std::make_unique<UserInfoForm>(nullptr, nullptr);
            else info = std::make_unique<GroupInfoForm>(nullptr, nullptr);
            // Row 0 holds the headings, so row 1 is the first volume. Both forms must log the
            // click under their own name, although they share the grid.
            Child<TrusteeGridWidget>(info.get(), "grdTrustee")->grdTrustee_Click(1, 1);
        }
        // The log is closed before it is read, so that the file is complete.
        LogClose();
        const std::string log = world.dir->Read("Quillon.Log");
        for (const char* entry : {"Trustee / InitGrid", "frmUserInfo / grdTrustee_Click", "frmGroupInfo / grdTrustee_Click"})
            QVERIFY2(log.find(entry) != std::string::npos, entry);
        ResetTraceForTests();
    }

    // Follows one user from the Add button to the server: name, proposed home, creation, then full
    // name, group and rights on OK. The driver is set before c3dAdd_Click, because that call
    // returns only after the dialog has closed.
    void createUserEndToEnd() {
        UserListForm list;
        Play([&](QDialog& dialog) {
            auto& info = dynamic_cast<UserInfoForm&>(dialog);
            QVERIFY(info.IsAddMode());
            // OK stays disabled until the user exists; creation and saving are separate steps.
            QVERIFY(!Child<QPushButton>(&info, "cmdOk")->isEnabled());
            Child<QLineEdit>(&info, "txtUserName")->setText("bob_accounting");
            // Leaving the name field proposes a home folder from the first eight characters in
            // upper case: "bob_accounting" gives BOB_ACCO.
            info.txtUserName_LostFocus();
            QCOMPARE(Child<QLineEdit>(&info, "txtPath")->text(), QString("SYS:\\BOB_ACCO"));
            // A path as a user might type it, with no backslash after the volume, in lower case
            // and with a long last part. Creation turns it into SYS:\USERS\BOB_ACCO.
            Child<QLineEdit>(&info, "txtPath")->setText("SYS:users\\bob_accounting");
            info.c3dCreate_Click();
            QVERIFY(!info.IsAddMode());
            QCOMPARE(Child<QLineEdit>(&info, "txtUserName")->text(), QString("BOB_ACCOUNTING"));
            QCOMPARE(Child<QLineEdit>(&info, "txtPath")->text(), QString("SYS:\\USERS\\BOB_ACCO"));
            QVERIFY(Child<QPushButton>(&info, "cmdOk")->isEnabled());
            Child<QLineEdit>(&info, "txtFullName")->setText("Bob Jones");
            Child<QTabWidget>(&info, "tabUserInfo")->setCurrentIndex(2);
            // Opening the groups tab is enough to mark the groups as changed, before anything is
            // moved. editWithoutGroupsTabKeepsGroups checks the opposite case.
            QVERIFY(info.GroupsChanged());
            Select(Child<QListWidget>(&info, "lstTotalGroups"), {"SALES"});
            Child<QPushButton>(&info, "c3dMoveToRight")->click();
            QCOMPARE(Items(Child<QListWidget>(&info, "lstUserGroups")), Names{"SALES"});
            Child<QCheckBox>(&info, "chkSupervisor")->setChecked(true);
            info.cmdOk_Click();
        });
        list.c3dAdd_Click();
        // After the window closes, the list has been reloaded and stands on the new user.
        QVERIFY(list.List()->currentItem());
        QCOMPARE(list.List()->currentItem()->text(), QString("BOB_ACCOUNTING"));
        const UserRead bob = ReadUser("BOB_ACCOUNTING");
        QCOMPARE(bob.fullName, std::string("Bob Jones"));
        QCOMPARE(bob.groups, Names{"SALES"});
        QCOMPARE(bob.supervisor, std::int16_t(-1));
        // Creating the user also made the parent folder of the home directory on the share.
        QVERIFY(QFileInfo(QString::fromStdString(world.dir->Path() + "/shares/ALPHA/SYS/USERS")).isDir());
        // The list's entry carries the stored home directory.
        NetMgt_GetUserList(SelectedServer);
        // The stored names can have a zero and filling after them, so they are cut before the
        // comparison.
        const auto it = std::find_if(UserList.begin(), UserList.end(),
                                     [](const UserListEntry& e) { return CutAtZero(e.Name) == "BOB_ACCOUNTING"; });
        QVERIFY(it != UserList.end());
        QCOMPARE(TrimBlanks(CutAtZero(it->HomeDirectory)), std::string("SYS:\\USERS\\BOB_ACCO"));
    }

    // Creating a name that exists, typed here in lower case, shows one message and then loads that
    // user into the same window. Nothing may be created on the server.
    void existingUserOnCreateIsOpenedForEditing() {
        UserListForm list;
        ui.QueueAnswer(kAnswerOk);
        Play([&](QDialog& dialog) {
            auto& info = dynamic_cast<UserInfoForm&>(dialog);
            Child<QLineEdit>(&info, "txtUserName")->setText("joe");
            info.c3dCreate_Click();
            QCOMPARE(Child<QLineEdit>(&info, "txtFullName")->text(), QString("Joe Bloggs"));
            dialog.reject();
        });
        list.c3dAdd_Click();
        QCOMPARE(ui.Boxes().at(0).text, LoadText(1356));
        // The log was last cleared by the login in init(), so this covers the whole test.
        QVERIFY(!Contains(world.log->Lines(), "CreateUser"));
    }

    void editWithoutGroupsTabKeepsGroups() {
        UserListForm list;
        Select(list.List(), {"JOE"});
        Play([&](QDialog& dialog) {
            auto& info = dynamic_cast<UserInfoForm&>(dialog);
            // Either way of locking the name is accepted; what counts is that an existing user
            // cannot be renamed here.
            QVERIFY(!Child<QLineEdit>(&info, "txtUserName")->isEnabled() ||
                    Child<QLineEdit>(&info, "txtUserName")->isReadOnly());
            // The groups are filled in although their tab has not been opened, so the window knows
            // them without marking them as changed.
            QCOMPARE(Items(Child<QListWidget>(&info, "lstUserGroups")), Names{"STAFF"});
            Child<QLineEdit>(&info, "txtFullName")->setText("Joseph Bloggs");
            // From here on the log holds only what OK sends.
            world.log->Clear();
            info.cmdOk_Click();
        });
        list.c3dEdit_Click();
        // With the tab unopened, the save must not take JOE out of his groups, nor send trustee
        // rights, since that tab was not touched either.
        QVERIFY(!Contains(world.log->Lines(), "DeleteUserFromGroup"));
        QVERIFY(!Contains(world.log->Lines(), "AddTrustee"));
        QCOMPARE(ReadUser("JOE").fullName, std::string("Joseph Bloggs"));
        QCOMPARE(ReadUser("JOE").groups, Names{"STAFF"});
    }

    void editWithSeveralSelectedDoesNothing() {
        UserListForm list;
        Select(list.List(), {"ANN", "JOE"});
        // Any dialog that opens is itself the failure, so the test needs no check after the click.
        Play([](QDialog&) { QFAIL("no window may open"); });
        list.c3dEdit_Click();
    }

    void deleteUsers_data() {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<int>("answer");  // 0: no question asked
        QTest::addColumn<QString>("box");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("one") << "SUPERVISOR" << QStringList{"JOE"} << int(kAnswerYes) << "Delete User 'JOE' ?"
                             << QStringList{"ADMIN", "ANN", "JO", "SUPERVISOR"};
        QTest::newRow("two, no") << "SUPERVISOR" << QStringList{"ANN", "JO"} << int(kAnswerNo) << "Delete  2 users ?"
                                 << QStringList{"ADMIN", "ANN", "JO", "JOE", "SUPERVISOR"};
        QTest::newRow("two, yes") << "SUPERVISOR" << QStringList{"ANN", "JO"} << int(kAnswerYes)
                                  << "Delete  2 users ?" << QStringList{"ADMIN", "JOE", "SUPERVISOR"};
        // One forbidden name stops the whole deletion: ANN is selected too and still remains.
        QTest::newRow("with supervisor") << "SUPERVISOR" << QStringList{"ANN", "SUPERVISOR"} << 0
                                         << "You cannot delete user SUPERVISOR."
                                         << QStringList{"ADMIN", "ANN", "JO", "JOE", "SUPERVISOR"};
        QTest::newRow("oneself") << "ADMIN" << QStringList{"ADMIN"} << 0
                                 << "You cannot delete yourself from the users list."
                                 << QStringList{"ADMIN", "ANN", "JO", "JOE", "SUPERVISOR"};
    }
    void deleteUsers() {
        QFETCH(QString, login);
        QFETCH(QStringList, selected);
        QFETCH(int, answer);
        QFETCH(QString, box);
        QFETCH(QStringList, left);
        Login(login.toStdString());
        UserListForm list;
        Names names;
        for (const auto& s : selected) names.push_back(s.toStdString());
        Select(list.List(), names);
        // Rows without a question still show an information box, which needs an OK to close it. So
        // one answer is queued in both cases.
        ui.QueueAnswer(answer ? answer : int(kAnswerOk));
        list.c3dDel_Click();
        QCOMPARE(ui.Boxes().size(), size_t(1));
        QCOMPARE(QString::fromStdString(ui.Boxes()[0].text), box);
        QCOMPARE(ui.Boxes()[0].style, answer ? int(kStyleQuestionYesNo) : int(kStyleInformation));
        // No is the default of the question, so pressing Enter by reflex deletes nobody.
        if (answer) QCOMPARE(ui.Boxes()[0].defaultAnswer, int(kAnswerNo));
        Names expected;
        for (const auto& s : left) expected.push_back(s.toStdString());
        QCOMPARE(Items(list.List()), expected);
    }

    // The server vanishes while the question is open: the error is reported
    // and the list is not claimed to be updated.
    void serverVanishesUnderTheDeleteQuestion() {
        UserListForm list;
        Select(list.List(), {"JOE"});
        // Only the question starts with "Delete User", so the error report that follows does not
        // trigger the hook a second time.
        ui.onBox = [&](const std::string& text) {
            if (text.rfind("Delete User", 0) == 0) {
                sim::Faults f;
                f.vanished = true;
                world.engine->SetFaults(f);
            }
        };
        // Answers are used in the order they are queued: Yes for the question, then OK for the
        // report.
        ui.QueueAnswer(kAnswerYes);
        ui.QueueAnswer(kAnswerOk);  // the error report
        list.c3dDel_Click();
        QCOMPARE(ui.Boxes().size(), size_t(2));
        QCOMPARE(ui.Boxes()[1].style, int(kStyleExclamation));
        // The fault is lifted, and the engine is asked directly whether JOE survived the attempt.
        world.engine->SetFaults({});
        QVERIFY(world.engine->UserExists("JOE"));
    }

    // The connection drops while the user window is open: OK reports the
    // error and then names exactly which of the window's changes reached the
    // server and which did not; with none lost, the error alone is shown.
    void connectionDropsMidSave_data() {
        QTest::addColumn<QString>("fullName");  // empty: left as it was
        QTest::addColumn<bool>("joinSales");
        QTest::addColumn<bool>("trustee");
        // The number of the first write that fails, counted from 1; later writes fail as well.
        QTest::addColumn<int>("failAt");
        QTest::addColumn<QString>("saved");  // empty: no message beyond the error
        QTest::addColumn<QString>("unsaved");
        QTest::newRow("first write fails, only a group added")
            << "" << true << false << 1 << "nothing" << "into group SALES";
        // The full name needs no more than the first five writes. Failing from the sixth therefore
        // keeps the name and loses the group.
        QTest::newRow("after the full name") << "Joe Changed" << true << false << 6 << "full name" << "into group SALES";
        // The same failure point, but nothing else was changed. The connection error is still
        // reported, without a list of lost changes.
        QTest::newRow("every change saved") << "Joe Changed" << false << false << 6 << "" << "";
        QTest::newRow("trustee write fails first")
            << "Joe Changed" << false << true << 1 << "nothing" << "full name, trustee rights";
    }
    void connectionDropsMidSave() {
        QFETCH(QString, fullName);
        QFETCH(bool, joinSales);
        QFETCH(bool, trustee);
        QFETCH(int, failAt);
        QFETCH(QString, saved);
        QFETCH(QString, unsaved);
        UserListForm list;
        Select(list.List(), {"JOE"});
        Play([&](QDialog& dialog) {
            auto& info = dynamic_cast<UserInfoForm&>(dialog);
            // The groups tab is opened in every row, so the save also deals with the groups where
            // none was added.
            Child<QTabWidget>(&info, "tabUserInfo")->setCurrentIndex(2);
            if (!fullName.isEmpty()) Child<QLineEdit>(&info, "txtFullName")->setText(fullName);
            if (joinSales) {
                Select(Child<QListWidget>(&info, "lstTotalGroups"), {"SALES"});
                Child<QPushButton>(&info, "c3dMoveToRight")->click();
            }
            if (trustee) {
                Child<QTabWidget>(&info, "tabUserInfo")->setCurrentIndex(3);
                // Row 1 is SYS and column 3 is Read Write, the same cells as in
                // trusteeRightsOnTwoVolumes.
                info.Grid()->grdTrustee_Click(1, 3);
            }
            world.log->Clear();
            world.log->FailWritesFrom(failAt);
            ui.QueueAnswer(kAnswerOk);
            // The second box, which lists saved and unsaved changes, appears only when something
            // was lost.
            if (!saved.isEmpty()) ui.QueueAnswer(kAnswerOk);
            info.cmdOk_Click();
            QVERIFY(dialog.isVisible());  // nothing claimed: the window stays
            // Writes must work again before the window is closed and ReadUser asks the server
            // below.
            world.log->FailWritesFrom(0);
            dialog.reject();
        });
        list.c3dEdit_Click();
        QCOMPARE(ui.Boxes().size(), size_t(saved.isEmpty() ? 1 : 2));
        if (!saved.isEmpty())
            QCOMPARE(ui.Boxes()[1].text, LoadText(1395, {{"|1", "JOE"}, {"|2", saved.toStdString()},
                                                         {"|3", unsaved.toStdString()}}));
        // The name has changed only in the two rows that fail from write 6. In the rows that fail
        // from write 1 it is still Joe Bloggs.
        QCOMPARE(ReadUser("JOE").fullName, std::string(failAt > 1 && !fullName.isEmpty() ? "Joe Changed" : "Joe Bloggs"));
        // Joining SALES fails in both rows that try it, so JOE is in STAFF alone throughout.
        QCOMPARE(ReadUser("JOE").groups, Names{"STAFF"});
    }

    // The connection drops between the creation and its read-back: the user
    // exists on the server, and the window says it may.
    void connectionDropsRightAfterCreate() {
        // The form is constructed directly and never shown modally, so no driver is needed.
        // AddMode -1 must be set before the constructor runs.
        AddMode = -1;
        UserInfoForm info(nullptr, nullptr);
        Child<QLineEdit>(&info, "txtUserName")->setText("DAN");
        Child<QLineEdit>(&info, "txtPath")->setText("SYS:\\DAN");
        // The first write, which creates the user, goes through; the connection fails from the
        // second one on.
        world.log->FailWritesFrom(2);
        ui.QueueAnswer(kAnswerOk);
        ui.QueueAnswer(kAnswerOk);
        info.c3dCreate_Click();
        world.log->FailWritesFrom(0);
        QCOMPARE(ui.Boxes().size(), size_t(2));
        QCOMPARE(ui.Boxes()[1].text, LoadText(1406, {{"|1", "DAN"}}));
        // The engine is asked directly, not over the connection, so this shows what really
        // happened on the server.
        QVERIFY(world.engine->UserExists("DAN"));
    }

    void badNamesAreRefusedBeforeSending_data() {
        QTest::addColumn<int>("bank");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("text");
        QTest::newRow("blank") << 0 << "TWO WORDS" << 1391;
        QTest::newRow("colon") << 0 << "A:B" << 1391;
        QTest::newRow("not in CP1252") << 0 << QString::fromUtf8("山田") << 1392;
        // 24 double-byte characters are 48 bytes in CP932: one too many.
        QTest::newRow("CP932 too long") << 4096 << QString::fromUtf8("山").repeated(24) << 1390;
    }
    // Tries each name in the user window and in the group window, since both must apply the same
    // rules. The text column holds the number of the message expected.
    void badNamesAreRefusedBeforeSending() {
        QFETCH(int, bank);
        QFETCH(QString, name);
        QFETCH(int, text);
        SetTextBankOffsetForTests(bank);
        for (int kind = 0; kind < 2; ++kind) {
            ui.Reset();
            ui.QueueAnswer(kAnswerOk);
            AddMode = -1;
            // Cleared for each window, because the check below wants no line at all: not even a
            // look-up may go out for a bad name.
            world.log->Clear();
            if (kind == 0) {
                UserInfoForm info(nullptr, nullptr);
                Child<QLineEdit>(&info, "txtUserName")->setText(name);
                Child<QLineEdit>(&info, "txtPath")->setText("SYS:\\X");
                info.c3dCreate_Click();
                // The window stays in add mode, so the user can correct the name and try again.
                QVERIFY(info.IsAddMode());
            } else {
                GroupInfoForm info(nullptr, nullptr);
                Child<QLineEdit>(&info, "txtGroupName")->setText(name);
                info.c3dCreate_Click();
                QVERIFY(info.IsAddMode());
            }
            QCOMPARE(ui.Boxes().size(), size_t(1));
            QCOMPARE(ui.Boxes()[0].style, int(kStyleExclamation));
            QCOMPARE(ui.Boxes()[0].text, ObjectNameMessage(text, name.toStdString()));
            QVERIFY(world.log->Lines().empty());
        }
        // Twenty-three fit, and the server takes them.
        if (bank == 4096) {
            // Two bytes each make 46 for 23 characters, against 48 for the refused 24. The reset
            // leaves no answer queued, so a box raised here would be reported as unexpected.
            ui.Reset();
            GroupInfoForm info(nullptr, nullptr);
            Child<QLineEdit>(&info, "txtGroupName")->setText(QString::fromUtf8("山").repeated(23));
            info.c3dCreate_Click();
            QVERIFY(!info.IsAddMode());
        }
    }

    // The change reads no answer: a status in the result area counts only
    // when the server put one there for the change.
    void passwordChangeResult_data() {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("noStatus");
        QTest::addColumn<int>("result");
        QTest::newRow("changed") << "SUPERVISOR" << "JOE" << false << 0;
        QTest::newRow("server answers no status") << "SUPERVISOR" << "JOE" << true << 0;
        QTest::newRow("refused, no rights") << "JOE" << "ANN" << false << 198;
        QTest::newRow("no such user, nothing sent") << "SUPERVISOR" << "NOBODY" << false << 99;
    }
    // Changes a password through the dialog and compares LastResult, the box shown and the
    // password the engine then holds.
    void passwordChangeResult() {
        QFETCH(QString, login);
        QFETCH(QString, user);
        QFETCH(bool, noStatus);
        QFETCH(int, result);
        Login(login.toStdString());
        // Kept in an optional so that the wrapper is installed only for the row that needs it and
        // can be taken off at a chosen moment.
        std::optional<NoStatusForTheChange> quiet;
        // Wraps the log and not the engine, so the writes are still recorded.
        if (noStatus) quiet.emplace(*world.log);
        EditObjectName = user.toStdString();
        // No row expects 77, so a dialog that never sets LastResult cannot pass by accident.
        LastResult = 77;
        if (result != 0) ui.QueueAnswer(kAnswerOk);
        Play([](QDialog& dialog) {
            Child<QLineEdit>(&dialog, "txtNewPassword")->setText("secret");
            Child<QLineEdit>(&dialog, "txtRetype")->setText("secret");
            Child<QPushButton>(&dialog, "c3dOk")->click();
        });
        ShowPasswordDialog(nullptr);
        // Puts the log back as the channel backend before the results are checked.
        quiet.reset();
        QCOMPARE(int(LastResult), result);
        if (result == 0) {
            QVERIFY(ui.Boxes().empty());
        } else {
            QCOMPARE(ui.Boxes().size(), size_t(1));
            QCOMPARE(ui.Boxes()[0].text, LoadText(1367, {{"|1", user.toStdString()}, {"|2", std::to_string(result)}}));
        }
        // For an unknown user the look-up already fails, so the change itself must not appear in
        // the log. For the others, "SECRET" must be valid exactly when the result is 0; it was
        // typed in lower case and is held in upper case.
        if (user == "NOBODY") QVERIFY(!Contains(world.log->Lines(), "code 8400"));
        else QCOMPARE(world.engine->CheckPassword(user.toStdString(), "SECRET"), result == 0);
    }

    // New names take the code page's upper case, the one the login dialog
    // uses too: every accented letter, never a letter turned into two.
    void newNamesUpperCasedByTheCodePage_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("home");
        QTest::newRow("accent") << QString::fromUtf8("josé") << QString::fromUtf8("JOSÉ") << QString::fromUtf8("SYS:\\JOSÉ");
        QTest::newRow("sharp s stays one letter")
            << QString::fromUtf8("straße") << QString::fromUtf8("STRAßE") << QString::fromUtf8("SYS:\\STRAßE");
        // Nine letters are cut to eight. In UTF-8 those eight take ten bytes, because each É takes
        // two; counting bytes would stop at ÉLÉONO.
        QTest::newRow("eight characters, not bytes")
            << QString::fromUtf8("éléonores") << QString::fromUtf8("ÉLÉONORES") << QString::fromUtf8("SYS:\\ÉLÉONORE");
    }
    void newNamesUpperCasedByTheCodePage() {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, home);
        AddMode = -1;
        UserInfoForm user(nullptr, nullptr);
        Child<QLineEdit>(&user, "txtUserName")->setText(typed);
        user.txtUserName_LostFocus();
        // The proposed home already uses the upper case of the code page, before anything is
        // created.
        QCOMPARE(Child<QLineEdit>(&user, "txtPath")->text(), home);
        user.c3dCreate_Click();
        QVERIFY(!user.IsAddMode());
        QCOMPARE(Child<QLineEdit>(&user, "txtUserName")->text(), stored);
        // Creation leaves the proposed path as it was, so it is not folded or cut a second time.
        QCOMPARE(Child<QLineEdit>(&user, "txtPath")->text(), home);
        NetMgt_GetUserList(SelectedServer);
        Names users;
        // The entries in use run from 1 to UserCount; index 0 is not one of them.
        for (int i = 1; i <= UserCount; ++i) users.push_back(TrimBlanks(CutAtZero(UserList[i].Name)));
        // Exactly one entry must match, so a second user under another spelling of the name would
        // not go unseen.
        QVERIFY2(std::count(users.begin(), users.end(), stored.toStdString()) == 1, stored.toUtf8().constData());

        // Set again because the group form needs add mode too, and the user form has left it.
        AddMode = -1;
        GroupInfoForm group(nullptr, nullptr);
        Child<QLineEdit>(&group, "txtGroupName")->setText(typed);
        group.c3dCreate_Click();
        QVERIFY(!group.IsAddMode());
        QCOMPARE(Child<QLineEdit>(&group, "txtGroupName")->text(), stored);
        ObjectId id = 0;
        NetMgtGetObjectID(SelectedServer, stored.toStdString(), kObjectTypeGroup, id);
        // The id was set to 0 before the look-up, so any other value means the group was found
        // under the stored name.
        QVERIFY(id != 0);
        QVERIFY(ui.Boxes().empty());
    }

    // A group's full name of 128 characters fits the box but not, in CP932,
    // the 128-byte value: refused on OK, nothing sent, the window stays.
    void fullNameTooLongForItsValue() {
        SetTextBankOffsetForTests(kJapaneseBankOffset);
        NetMgt_GetGroupList(SelectedServer);
        EditObjectName = "STAFF";
        AddMode = 0;
        GroupInfoForm info(nullptr, nullptr);
        // In CP932 each of these characters takes two bytes: 64 make 128, which is refused, and 63
        // make 126, which is saved below.
        const QString tooLong = QString::fromUtf8("名").repeated(64);
        Child<QLineEdit>(&info, "txtFullName")->setText(tooLong);
        world.log->Clear();
        ui.QueueAnswer(kAnswerOk);
        info.cmdOk_Click();
        QCOMPARE(ui.Boxes().size(), size_t(1));
        QCOMPARE(ui.Boxes()[0].text, ObjectNameMessage(1408, tooLong.toStdString()));
        // The length is checked before the first write, so a name that is too long does not leave
        // the group half saved.
        QVERIFY(world.log->Lines().empty());
        // The same window is used again, which shows that the refusal left it fit for a second
        // try.
        Child<QLineEdit>(&info, "txtFullName")->setText(QString::fromUtf8("名").repeated(63));
        info.cmdOk_Click();
        std::string full, id;
        NameList members;
        std::int16_t count = 0;
        GetGroupData("STAFF", full, members, count, id);
        QCOMPARE(QString::fromStdString(full), QString::fromUtf8("名").repeated(63));
    }

    // A user who is not a supervisor cannot create: the window says so and
    // stays open instead of showing a user that does not exist.
    void refusedCreationIsTold() {
        Login("JOE");
        AddMode = -1;
        UserInfoForm info(nullptr, nullptr);
        Child<QLineEdit>(&info, "txtUserName")->setText("EVE");
        Child<QLineEdit>(&info, "txtPath")->setText("SYS:\\EVE");
        ui.QueueAnswer(kAnswerOk);
        info.c3dCreate_Click();
        QVERIFY(info.IsAddMode());
        QCOMPARE(ui.Boxes().at(0).text, LoadText(1393, {{"|1", "EVE"}}));
        // The box alone would not prove that the server refused, so the engine is asked as well.
        QVERIFY(!world.engine->UserExists("EVE"));
    }

    // Takes one group through its whole life: created, given two members, emptied and deleted,
    // with the server read back in between.
    void groupWithMembers() {
        NetMgt_GetGroupList(SelectedServer);
        GroupListForm list;
        Play([&](QDialog& dialog) {
            auto& info = dynamic_cast<GroupInfoForm&>(dialog);
            Child<QLineEdit>(&info, "txtGroupName")->setText("crew");
            info.c3dCreate_Click();
            QVERIFY(!info.IsAddMode());
            // The ID box is filled once the group exists, which shows that the window has read the
            // new object back.
            QVERIFY(!Child<QLineEdit>(&info, "txtGroupID")->text().isEmpty());
            Child<QLineEdit>(&info, "txtFullName")->setText("Ship's crew");
            Select(Child<QListWidget>(&info, "lstNotMembers"), {"ANN", "JO"});
            Child<QPushButton>(&info, "c3dMoveToRight")->click();
            QCOMPARE(Items(Child<QListWidget>(&info, "lstMembers")), (Names{"ANN", "JO"}));
            info.cmdOk_Click();
        });
        list.c3dAdd_Click();
        QCOMPARE(Items(list.List()), (Names{"CREW", "SALES", "STAFF"}));
        // CREW sorts to row 0, but the current row is 2. Unlike the user list, this list does not
        // land on the new entry, so CREW is selected by name before it is edited.
        QCOMPARE(list.List()->currentRow(), 2);  // the last one
        std::string full, id;
        NameList members;
        std::int16_t count = 0;
        GetGroupData("CREW", full, members, count, id);
        QCOMPARE(full, std::string("Ship's crew"));
        QCOMPARE(count, std::int16_t(2));
        QCOMPARE(ReadUser("JO").groups, Names{"CREW"});

        // Everyone out: an empty member list empties the group.
        Select(list.List(), {"CREW"});
        Play([&](QDialog& dialog) {
            auto& info = dynamic_cast<GroupInfoForm&>(dialog);
            QCOMPARE(Items(Child<QListWidget>(&info, "lstMembers")), (Names{"ANN", "JO"}));
            Select(Child<QListWidget>(&info, "lstMembers"), {"ANN", "JO"});
            Child<QPushButton>(&info, "c3dMoveToLeft")->click();
            info.cmdOk_Click();
        });
        list.c3dEdit_Click();
        // JO was in no group but CREW, so leaving it must give an empty list.
        QVERIFY(ReadUser("JO").groups.empty());
        ui.QueueAnswer(kAnswerYes);
        // No new selection is made: CREW is still the selected entry after the edit.
        list.c3dDel_Click();
        QCOMPARE(ui.Boxes().back().text, std::string("Delete Group 'CREW' ?"));
        QCOMPARE(Items(list.List()), (Names{"SALES", "STAFF"}));
    }

    void trusteeRightsOnTwoVolumes() {
        UserListForm list;
        Select(list.List(), {"JOE"});
        Play([&](QDialog& dialog) {
            auto& info = dynamic_cast<UserInfoForm&>(dialog);
            Child<QTabWidget>(&info, "tabUserInfo")->setCurrentIndex(3);
            TrusteeGridWidget* grid = info.Grid();
            QCOMPARE(grid->Rows(), 4);  // headings, SYS, CDROM1, VIRT
            QCOMPARE(grid->CellMark(2, 3), Mark::None);  // a CD-ROM has no Read Write
            grid->grdTrustee_Click(1, 3);  // SYS: Read Write
            grid->grdTrustee_Click(3, 2);  // VIRT: Read Only
            // The clicks above change only the grid. What OK sends is what the test compares.
            world.log->Clear();
            info.cmdOk_Click();
        });
        list.c3dEdit_Click();
        Names trustee;
        for (const auto& line : world.log->Lines())
            if (line.find("Trustee") != std::string::npos) trustee.push_back(line);
        // Each changed volume is first cleared and then granted: 255 for Read Write on SYS, 69 for
        // Read Only on VIRT. CDROM1 was not clicked and sends nothing.
        QCOMPARE(trustee, (Names{"DeleteTrustee JOE SYS\\", "AddTrustee JOE SYS\\ 255", "DeleteTrustee JOE VIRT\\",
                                 "AddTrustee JOE VIRT\\ 69"}));
    }
};

QTEST_MAIN(AccountsWindowsTest)
#include "accounts_windows_test.moc"
