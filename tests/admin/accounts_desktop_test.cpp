// The account windows as they live on a desktop, offscreen: the lists of the
// scale scenario (2000 users, 200 groups) found, copied and exported, and
// refilled under the user without losing the place; questions whose default
// harms nothing; names and states for screen readers; captions that fit.
#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

#include "admin/accounts/group_info.h"
#include "admin/accounts/group_list.h"
#include "admin/accounts/trustee_grid.h"
#include "admin/accounts/user_info.h"
#include "admin/accounts/user_list.h"
#include "admin/core/global.h"
#include "admin/core/netware_calls.h"
#include "admin/modal.h"
#include "admin/texts_table.h"
#include "common/qt/list_tools.h"
#include "common/qt/qt_ui.h"
#include "common/texts.h"
#include "common/trace.h"
#include "netmgt/channel.h"
#include "netmgt/objects_accounts.h"
#include "netmgt/objects_lists.h"
#include "netmgt/objects_trustees.h"
#include "netmgt/server_table.h"
#include "tests/admin/accounts_world.h"
#include "tests/common/temp_dir.h"
#include "tests/ipsetter/qt_scripted_ui.h"
#include "tests/netmgt/engine_channel.h"

using namespace nimbrel;
using namespace nimbrel::admin;

namespace {

// The path is joined at compile time from adjacent literals, so NIMBREL_SOURCE_DIR has to expand
// to a string literal.
const char* const kScenario = NIMBREL_SOURCE_DIR "/server/scenario/scale-accounts.json";

// The scale scenario's server in process, its protocol file open as the
// selected server, logged in as SUPERVISOR.
class ScaleWorld {
public:
    // The scenario is loaded before Find(), and the tables are reset before server 1 is filled in,
    // so that nothing left by an earlier test mixes with it. The protocol is opened last, when the
    // channel knows the engine and the globals name the selected server.
    ScaleWorld() : simulator_(clock_) {
        ::setenv("NIMBREL_CONFIG_DIR", dir_.Path().c_str(), 1);
        simulator_.LoadScenarioFile(kScenario);
        engine = simulator_.Find("SCALEACC");
        channel_.AddServer(*engine);
        ResetServerTableForTests();
        ResetGlobals();
        NetMgt_Init_ServerStructureElement(1, "SCALEACC", kProtocolNcp, true);
        ServerStructure[1].UserName = "SUPERVISOR";
        ServerCount = 1;
        SelectedServer = 1;
        IsSupervisor = -1;
        std::int16_t index = 1;
        // A failed check in a constructor could not end the test that builds the world, so the
        // result is kept here and every test that uses ScaleWorld verifies it first.
        opened = NetMgt_ServerProtocolEnable(index) == 0;
    }
    // The body runs while channel_ and simulator_ still exist, so the protocol is disabled with
    // its server in place. The account lists are globals that outlive the world; each goes back to
    // one blank entry with a count of 0, so the next test does not see these names.
    ~ScaleWorld() {
        std::int16_t index = 1;
        NetMgt_ServerProtocolDisable(index);
        ResetServerTableForTests();
        ResetGlobals();
        UserList.assign(1, {});
        UserCount = 0;
        GroupList.assign(1, {});
        GroupCount = 0;
        ::unsetenv("NIMBREL_CONFIG_DIR");
    }

    // Looked up by name in simulator_ and not deleted here.
    sim::ServerEngine* engine = nullptr;
    bool opened = false;

private:
    // The order of these members matters: simulator_ is built from clock_, so clock_ has to stand
    // before it. Destruction runs the other way, channel_ first and the directory last.
    testing::TempDir dir_;
    sim::ManualClock clock_;
    sim::Simulator simulator_;
    testing::EngineChannel channel_;
};

// The group list is fetched into the globals before its window is built, while the user window is
// built without such a step. Any kind other than "users" gives the group window.
std::unique_ptr<AccountListWindow> OpenList(const QString& kind) {
    if (kind == "users") return std::make_unique<UserListForm>();
    NetMgt_GetGroupList(SelectedServer);
    return std::make_unique<GroupListForm>();
}

// Names in row order without the hidden rows. The find box hides rows and leaves them in the list,
// so count() alone would not show what the filter did.
QStringList Shown(const QListWidget* list) {
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        if (!list->item(i)->isHidden()) names << list->item(i)->text();
    return names;
}

// The search covers hidden rows as well and gives nullptr when no row has exactly this text. Some
// tests take nullptr as proof that a name is gone; those that use the result at once rely on the
// name being in the list.
QListWidgetItem* ItemNamed(const QListWidget* list, const QString& name) {
    const auto found = list->findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.front();
}

// Drops each mnemonic mark, so "&Members" becomes "Members", the text as it is drawn and measured.
// The parameter is a copy because remove() changes the string in place.
QString Plain(QString caption) { return caption.remove('&'); }

// Every control a user works with, shown in the window now.
QList<QWidget*> Controls(QWidget* window) {
    QList<QWidget*> controls;
    // isVisibleTo() asks whether the control would be visible if the window were, so this also
    // works on a window that was never shown. Controls on a tab page that is not current are left
    // out, which is why callers go through the tabs. Names beginning with "qt_" belong to Qt's own
    // inner widgets.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // A table's headers are spoken as part of the table.
        if (!w->isVisibleTo(window) || w->objectName().startsWith("qt_") || qobject_cast<QHeaderView*>(w)) continue;
        // A QHeaderView is itself a QAbstractItemView, so it would be accepted here had it not
        // been skipped above.
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
            qobject_cast<QAbstractItemView*>(w))
            controls << w;
    }
    return controls;
}

}  // namespace

// Qt Test runs the private slots: initTestCase() once, then init() and cleanup() around every test
// row. A slot ending in _data supplies the rows for the test of the same name. The tests share
// many globals, so what one of them changes has to be put back in cleanup() or by its world.
class AccountsDesktopTest : public QObject {
    Q_OBJECT

private:
    testing::QtScriptedUi ui;

    // The driver stays installed until cleanup() replaces it with nullptr, so whatever it captures
    // by reference has to live through every modal call of the test.
    void Play(std::function<void(QDialog&)> play) { SetModalDriverForTests(std::move(play)); }

    // One of the four windows ("user list", "group list", "user info",
    // "group info": JOE, STAFF) on the small server of AccountsWorld, with the
    // list it opens from; shown() is the one named.
    struct Windows {
        // Declared before info because members are destroyed in reverse order: the info window
        // holds pointers to the list window and has to go first.
        std::unique_ptr<AccountListWindow> list;
        std::unique_ptr<QDialog> info;
        QDialog* shown() const { return info ? info.get() : list.get(); }
    };
    // AddMode and EditObjectName are globals that stand in for constructor arguments, so they are
    // set before the info window is built. For the two list kinds info stays empty and shown()
    // falls back to the list.
    Windows Open(const QString& kind) {
        Windows w;
        w.list = OpenList(kind.startsWith("user") ? "users" : "groups");
        AddMode = 0;
        if (kind == "user info") {
            EditObjectName = "JOE";
            w.info = std::make_unique<UserInfoForm>(w.list.get(), w.list.get());
        } else if (kind == "group info") {
            EditObjectName = "STAFF";
            w.info = std::make_unique<GroupInfoForm>(w.list.get(), w.list.get());
        }
        return w;
    }
    // The small server, logged in as SUPERVISOR, text bank chosen.
    void StartSmallWorld(testing::AccountsWorld& world, int bank) {
        // The bank is chosen before any window is built, so that captions are loaded from it.
        // cleanup() sets the offset back to 0.
        SetTextBankOffsetForTests(bank);
        world.Start();
        ServerStructure[1].UserName = "SUPERVISOR";
        IsSupervisor = -1;
    }

private slots:
    void initTestCase() {
        ClearTextTablesForTests();
        InstallTextTable(QuillonTexts());
    }
    void init() {
        SetTextBankOffsetForTests(0);
        ResetTraceForTests();
        ui.Reset();
        SetUserInterface(&ui);
        UserListReadsHomeDirectories = true;
    }
    // Everything is restored before the checks, because a failing QVERIFY returns at once and
    // would leave the driver or the text bank in place for the next test. The checks then catch a
    // message box no test expected and a trace entry that was not taken off the stack.
    void cleanup() {
        SetModalDriverForTests(nullptr);
        UserListReadsHomeDirectories = false;
        SetTextBankOffsetForTests(0);
        QVERIFY2(ui.Unexpected().empty(), ui.Unexpected().empty() ? "" : ui.Unexpected().front().c_str());
        QVERIFY(TraceStack().empty());
    }

    // The find box narrows 2000 names as typed and Escape brings them back;
    // Copy takes the selected names under the list's caption, Export the
    // shown ones; Delete asks only about the names still shown.
    void scaleListsFindCopyAndExport_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("find");
        QTest::addColumn<int>("all");
        // The lower-case search text against names such as USER0007 shows that the filter ignores
        // case. The list holds one name more than the scenario's 2000 users.
        QTest::newRow("users") << "users" << "user19" << 2001;
        QTest::newRow("groups") << "groups" << "GROUP1" << 200;
    }
    void scaleListsFindCopyAndExport() {
        QFETCH(QString, kind);
        QFETCH(QString, find);
        QFETCH(int, all);
        ScaleWorld world;
        QVERIFY(world.opened);
        auto window = OpenList(kind);
        QListWidget* list = window->List();
        QCOMPARE(list->count(), all);
        QStringList expected;
        // Worked out from the full list before anything is typed, so the filter is compared with
        // an independent result.
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().contains(find, Qt::CaseInsensitive)) expected << list->item(i)->text();
        // More than two matches are needed because expected[0] and expected[2] are used below;
        // fewer than all proves that the filter has something to hide.
        QVERIFY(expected.size() > 2 && expected.size() < all);

        // Everything selected, then narrowed: only the names still shown are in question.
        list->selectAll();
        QLineEdit* box = window->FilterBox();
        QVERIFY(box && box->isVisibleTo(window.get()));
        QTest::keyClicks(box, find);
        QCOMPARE(Shown(list), expected);
        // Queued before the click, since the click asks the question before it returns. Answering
        // No keeps the names for the copy and export steps.
        ui.QueueAnswer(kAnswerNo);
        window->findChild<QToolButton*>("c3dDel(1)")->click();
        QCOMPARE(ui.Boxes().size(), size_t(1));
        const int question = kind == "users" ? 1341 : 1331;
        // rfind() with position 0 tests for a prefix, as the question may go on with further text.
        // The number in it has to be that of the names still shown, although every name was
        // selected before the filter was typed.
        QVERIFY2(ui.Boxes()[0].text.rfind(LoadText(question, {{"|1", SignedCount(int(expected.size()))}}), 0) == 0,
                 ui.Boxes()[0].text.c_str());

        list->clearSelection();
        // The first and third matches are selected with a gap between them, so a copy that took
        // the whole range or all shown names would fail.
        ItemNamed(list, expected[0])->setSelected(true);
        ItemNamed(list, expected[2])->setSelected(true);
        qt::ListTools::Of(list)->Copy();
        QCOMPARE(QApplication::clipboard()->text(),
                 list->accessibleName() + "\n" + expected[0] + "\n" + expected[2] + "\n");
        // The comparison above would also hold for an empty caption, so the caption is checked on
        // its own.
        QVERIFY(!list->accessibleName().isEmpty());

        testing::TempDir dir;
        const QString path = QString::fromStdString(dir.File("list.csv"));
        QVERIFY(qt::ListTools::Of(list)->ExportTo(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
        // One heading line comes before the names: three shown names make four lines. The export
        // runs while the filter is still on, and the split drops the empty piece after the last
        // line end.
        QCOMPARE(lines.size(), expected.size() + 1);
        QCOMPARE(lines.mid(1), expected);


        QTest::keyClick(box, Qt::Key_Escape);
        QCOMPARE(Shown(list).size(), all);
    }

    // Another administrator deletes a name above the one being looked at:
    // the refill keeps the current and selected names and the name at the
    // top of the view, found by name, not by row.
    void refillKeepsThePlaceByName_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("row");
        QTest::newRow("users") << "users" << 1500;
        QTest::newRow("groups") << "groups" << 150;
    }
    void refillKeepsThePlaceByName() {
        QFETCH(QString, kind);
        QFETCH(int, row);
        ScaleWorld world;
        QVERIFY(world.opened);
        auto window = OpenList(kind);
        window->resize(400, 500);
        window->show();
        // The list has to be laid out for real before scrolling, or itemAt() would not tell which
        // name is at the top of the view.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QListWidget* list = window->List();
        list->setCurrentRow(row);
        // Adds a second selected name without moving the current one, so the refill has to restore
        // current and selected separately.
        list->item(row + 2)->setSelected(true);
        list->scrollToItem(list->item(row - 3), QAbstractItemView::PositionAtTop);
        const QString current = list->currentItem()->text();
        const QStringList selected{current, list->item(row + 2)->text()};
        const QString top = list->itemAt(1, 1)->text();
        // Row 10 lies above the current row in both data rows, so deleting it moves every name
        // looked at up by one.
        const QString gone = list->item(10)->text();

        if (kind == "users") {
            // Deletes through the network calls and not through the window, which learns of it
            // only when it is refilled.
            QCOMPARE(NetMgtDeleteUserAccount(1, gone.toStdString()), std::int16_t(0));
            static_cast<UserListForm*>(window.get())->LoadUserList();
        } else {
            QCOMPARE(NetMgtDeleteGroup(1, gone.toStdString()), std::int16_t(0));
            auto* groups = static_cast<GroupListForm*>(window.get());
            // The group window refills in two steps: the names are read again first, then put in
            // the list.
            groups->ReadGroupList();
            groups->LoadGroupList();
        }
        QVERIFY(!ItemNamed(list, gone));
        QVERIFY(list->currentItem());
        QCOMPARE(list->currentItem()->text(), current);
        // With row 1500 the same name is now at 1499. A refill that kept the row number would have
        // landed on the next name.
        QCOMPARE(list->currentRow(), row - 1);
        QStringList nowSelected;
        for (const QListWidgetItem* item : list->selectedItems()) nowSelected << item->text();
        // Both lists are sorted because selectedItems() promises no particular order.
        nowSelected.sort();
        QStringList wanted = selected;
        wanted.sort();
        QCOMPARE(nowSelected, wanted);
        QVERIFY(list->itemAt(1, 1));
        QCOMPARE(list->itemAt(1, 1)->text(), top);
        window->hide();
    }

    // Moving a name out of a long member list keeps that list's current
    // name and scroll place; the name moved is the only one that goes.
    void moveKeepsTheMemberListsPlace() {
        ScaleWorld world;
        QVERIFY(world.opened);
        auto groups = OpenList("groups");
        EditObjectName = "GROUP003";
        AddMode = 0;
        GroupInfoForm info(groups.get(), groups.get());
        // The member lists are on the second tab, which has to be current for the list to be laid
        // out and scrolled.
        info.findChild<QTabWidget*>("tabUserInfo")->setCurrentIndex(1);
        info.resize(500, 400);
        info.show();
        QVERIFY(QTest::qWaitForWindowExposed(&info));
        auto* users = info.findChild<QListWidget*>("lstNotMembers");
        // Rows 995 and 1000 are used below, so the list has to reach that far.
        QVERIFY(users->count() > 1000);
        // NoUpdate makes row 1000 current without selecting it. If it were selected, the move
        // button would take it along with row 5. The moved name stands above the current one,
        // which therefore slides from row 1000 to 999 and is checked by name.
        users->setCurrentRow(1000, QItemSelectionModel::NoUpdate);
        users->clearSelection();
        users->item(5)->setSelected(true);
        users->scrollToItem(users->item(995), QAbstractItemView::PositionAtTop);
        const QString current = users->currentItem()->text();
        const QString top = users->itemAt(1, 1)->text();
        const QString moved = users->item(5)->text();
        const int before = users->count();

        info.findChild<QPushButton*>("c3dMoveToRight")->click();
        QCOMPARE(users->count(), before - 1);
        QVERIFY(!ItemNamed(users, moved));
        QVERIFY(ItemNamed(info.findChild<QListWidget*>("lstMembers"), moved));
        QVERIFY(users->currentItem());
        QCOMPARE(users->currentItem()->text(), current);
        QVERIFY(users->itemAt(1, 1));
        QCOMPARE(users->itemAt(1, 1)->text(), top);
        info.hide();
    }

    // Delete questions: No is the default, and the question says what the
    // deletion does where the window knows it, in both banks.
    void deleteQuestionsDefaultToNo_data() {
        QTest::addColumn<int>("bank");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("names");
        for (int bank : {0, kJapaneseBankOffset}) {
            const QByteArray b = bank ? "ja " : "en ";
            QTest::newRow(b + "one user") << bank << "users" << QStringList{"USER0007"};
            QTest::newRow(b + "two users") << bank << "users" << QStringList{"USER0007", "USER0008"};
            QTest::newRow(b + "one group") << bank << "groups" << QStringList{"GROUP003"};
            QTest::newRow(b + "two groups") << bank << "groups" << QStringList{"GROUP003", "GROUP004"};
        }
    }
    void deleteQuestionsDefaultToNo() {
        QFETCH(int, bank);
        QFETCH(QString, kind);
        QFETCH(QStringList, names);
        SetTextBankOffsetForTests(bank);
        ScaleWorld world;
        QVERIFY(world.opened);
        auto window = OpenList(kind);
        QListWidget* list = window->List();
        list->clearSelection();
        int members = 0;
        for (const QString& name : names) {
            ItemNamed(list, name)->setSelected(true);
            if (kind == "groups") {
                std::string full, id;
                NameList set;
                std::int16_t count = 0;
                // The count comes back through an output argument and is added up over the groups,
                // so a user in two groups counts twice: groups of 3 and 4 members give 7.
                GetGroupData(name.toStdString(), full, set, count, id);
                members += count;
            }
        }
        ui.QueueAnswer(kAnswerNo);
        window->findChild<QToolButton*>("c3dDel(1)")->click();
        QCOMPARE(ui.Boxes().size(), size_t(1));
        const testing::Box& box = ui.Boxes()[0];
        QCOMPARE(box.style, int(kStyleQuestionYesNo));
        QCOMPARE(box.defaultAnswer, int(kAnswerNo));
        if (kind == "groups") {
            // Without this an empty group would let the test pass on a question about 0 members.
            QVERIFY(members > 0);
            // The sentence has one text for a single group and another for several; both take the
            // total in place of |1.
            const int impact = names.size() == 1 ? 1450 : 1451;
            QVERIFY2(box.text.find(LoadText(impact, {{"|1", std::to_string(members)}})) != std::string::npos,
                     box.text.c_str());
        } else if (names.size() == 1) {
            // The scenario keeps each user's home under HOME on SYS.
            QVERIFY2(box.text.find("HOME\\" + names[0].toStdString()) != std::string::npos, box.text.c_str());
        }
        for (const QString& name : names) QVERIFY(ItemNamed(list, name));
    }

    // Enter on the real question answers No: nothing is deleted.
    void enterOnTheDeleteQuestionDeletesNothing() {
        testing::AccountsWorld world;
        world.Start();
        {
            QtUserInterface qtUi;
            UserListForm list;
            list.List()->clearSelection();
            ItemNamed(list.List(), "JOE")->setSelected(true);
            QString defaultButton;
            // Queued before the delete call, which blocks in the message box's own event loop; the
            // timer fires inside that loop. If no message box is up, defaultButton stays empty and
            // the comparison below fails.
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box) return;
                // The caption is copied before the key press, because Enter closes the box.
                defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
                QTest::keyClick(box, Qt::Key_Return);
            });
            list.c3dDel_Click();
            QCOMPARE(defaultButton, QString::fromStdString(LoadText(265)));
            QVERIFY(world.engine->UserExists("JOE"));
        }
        // The block above has ended the real interface and the list window, so the scripted
        // interface is put back before the world stops.
        SetUserInterface(&ui);
        world.Stop();
    }

    // The Enter that confirms the user window is not also taken by the list
    // under it (which would open the window again).
    void enterThatClosesTheWindowStaysThere() {
        testing::AccountsWorld world;
        world.Start();
        {
            UserListForm list;
            list.show();
            QVERIFY(QTest::qWaitForWindowExposed(&list));
            list.List()->setFocus();
            list.List()->clearSelection();
            list.List()->setCurrentItem(ItemNamed(list.List(), "JOE"));
            int opened = 0;
            bool closedByEnter = false;
            // Stands in for the modal loop of the user window. The dialog is shown first so that
            // isVisible() can tell whether Enter closed it, and it is rejected if Enter did not.
            // Were the same Enter to reach the list as well, the driver would run again and opened
            // would be 2.
            Play([&](QDialog& dialog) {
                ++opened;
                dialog.show();
                QTest::keyClick(&dialog, Qt::Key_Return);
                closedByEnter = !dialog.isVisible();
                if (dialog.isVisible()) dialog.reject();
            });
            QTest::keyClick(list.List(), Qt::Key_Return);
            QCOMPARE(opened, 1);
            QVERIFY(closedByEnter);
            list.hide();
        }
        world.Stop();
    }

    // Screen readers: every control is named in both banks, the move
    // buttons say where they move to, and the trustee cells are checked
    // exactly where the grid shows its mark.
    void controlsAreNamedAndRightsChecked_data() {
        QTest::addColumn<int>("bank");
        QTest::addColumn<QString>("kind");
        for (int bank : {0, kJapaneseBankOffset})
            for (const char* kind : {"user list", "group list", "user info", "group info"})
                QTest::newRow((QByteArray(bank ? "ja " : "en ") + kind).constData()) << bank << kind;
    }
    void controlsAreNamedAndRightsChecked() {
        QFETCH(int, bank);
        QFETCH(QString, kind);
        testing::AccountsWorld world;
        StartSmallWorld(world, bank);
        // Both rights are added before the window opens, one for the user and one for the group,
        // so that either info window has a trustee of its own to show.
        NetMgtAddTrusteeToObject(1, world.Id("JOE", kObjectTypeUser), "SYS\\", 3);
        NetMgtAddTrusteeToObject(1, world.Id("STAFF", kObjectTypeGroup), "CDROM1\\", 69);
        {
            const Windows windows = Open(kind);
            QDialog* window = windows.shown();
            auto* tabs = window->findChild<QTabWidget*>("tabUserInfo");
            // A window without tabs gets one pass. With tabs each page is made current in turn,
            // because Controls() leaves out what lies on the others.
            for (int t = 0; t < (tabs ? tabs->count() : 1); ++t) {
                if (tabs) tabs->setCurrentIndex(t);
                for (QWidget* control : Controls(window)) {
                    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(control);
                    QVERIFY(a);
                    QVERIFY2(!a->text(QAccessible::Name).trimmed().isEmpty(),
                             qPrintable(control->objectName() + " " + control->metaObject()->className() + " " +
                                        control->parent()->metaObject()->className()));
                    QVERIFY2(!a->text(QAccessible::Name).contains('&'), qPrintable(a->text(QAccessible::Name)));
                }
            }
            for (const char* name : {"c3dMoveToRight", "c3dMoveToLeft"}) {
                auto* move = window->findChild<QPushButton*>(name);
                // The list windows have no move buttons, so there is nothing to check for them.
                if (!move) continue;
                const QLabel* target = window->findChild<QLabel*>(
                    move->objectName() == "c3dMoveToRight" ? (kind == "user info" ? "lblMemberOfGroups" : "lblMembers")
                                                          : (kind == "user info" ? "lblNotMemberOfGroups" : "lblNotMembers"));
                QString caption = Plain(target->text());
                // Cuts a trailing bracket: "Members (3)" becomes "Members". With no bracket
                // indexOf() gives -1, and with one at the very start 0; in both cases the whole
                // caption stays.
                caption = caption.left(caption.indexOf('(') > 0 ? caption.indexOf('(') : caption.size()).trimmed();
                const QString spoken = QAccessible::queryAccessibleInterface(move)->text(QAccessible::Name);
                // Only the first word of the caption is looked for, so the spoken name may phrase
                // the rest differently. A caption without spaces has to appear whole.
                QVERIFY2(spoken.contains(caption.section(' ', 0, 0)), qPrintable(spoken + " / " + caption));
                QCOMPARE(move->toolTip(), spoken);
            }
            if (auto* grid = window->findChild<TrusteeGridWidget*>("grdTrustee")) {
                QAccessibleInterface* a = QAccessible::queryAccessibleInterface(grid);
                QAccessibleTableInterface* table = a->tableInterface();
                QVERIFY(table);
                auto check = [&] {
                    // The grid's own numbering: row 0 is the headings.
                    for (int row = 1; row < grid->Rows(); ++row)
                        for (int column = 1; column <= 3; ++column) {
                            // The accessible table does not count the heading row, so grid row 1
                            // is table row 0; the columns have the same numbers in both.
                            QAccessibleInterface* cell = table->cellAt(row - 1, column);
                            QVERIFY(cell);
                            const Mark mark = grid->CellMark(row, column);
                            // A cell without a mark is not checkable at all, a chosen one is
                            // checkable and checked, and one with any other mark is checkable but
                            // unchecked.
                            QCOMPARE(bool(cell->state().checkable), mark != Mark::None);
                            QCOMPARE(bool(cell->state().checked), mark == Mark::Chosen);
                        }
                };
                check();
                // With only the heading row the loops in check() would pass without looking at a
                // cell.
                QVERIFY(grid->Rows() > 1);
                // Changes a mark after the first check, so the second one proves that the spoken
                // state follows the grid.
                grid->grdTrustee_Click(1, 1);  // the first volume: No Access
                QCOMPARE(grid->CellMark(1, 1), Mark::Chosen);
                check();
            }
        }
        // Stopped only after the inner block has destroyed the windows, which were opened on this
        // server.
        world.Stop();
    }

    // Each window starts at least as large as its design, never shrinks
    // below it, shows every caption whole in either bank at its smallest,
    // and opens again where it was left.
    void captionsFitAndPlaceIsKept_data() { controlsAreNamedAndRightsChecked_data(); }
    void captionsFitAndPlaceIsKept() {
        QFETCH(int, bank);
        QFETCH(QString, kind);
        testing::AccountsWorld world;
        StartSmallWorld(world, bank);
        const QSize design = kind.endsWith("list") ? QSize(337, 328) : QSize(397, 301);
        QSize left;
        {
            const Windows windows = Open(kind);
            QDialog* window = windows.shown();
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QVERIFY(window->minimumWidth() >= design.width() && window->minimumHeight() >= design.height());
            // Qt holds a resize to the minimum size, so this gives the tightest layout the window
            // allows. The events are processed so that the layout is settled before anything is
            // measured.
            window->resize(1, 1);
            QApplication::processEvents();
            QCOMPARE(window->size(), window->minimumSize());
            auto* tabs = window->findChild<QTabWidget*>("tabUserInfo");
            for (int t = 0; t < (tabs ? tabs->count() : 1); ++t) {
                if (tabs) {
                    if (!tabs->isTabVisible(t)) continue;
                    tabs->setCurrentIndex(t);
                    QApplication::processEvents();
                    const QTabBar* bar = tabs->tabBar();
                    QVERIFY2(bar->fontMetrics().horizontalAdvance(Plain(bar->tabText(t))) <= bar->tabRect(t).width(),
                             qPrintable(bar->tabText(t)));
                }
                for (QWidget* w : window->findChildren<QWidget*>()) {
                    if (!w->isVisible()) continue;
                    QString text;
                    int room = w->width();
                    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
                        text = b->text();
                        // Room is kept back for what is drawn beside the text: 20 pixels for a
                        // check box and 4 for other buttons. A check box with 120 pixels of
                        // content has 100 for its caption.
                        room = w->contentsRect().width() - (qobject_cast<QCheckBox*>(w) ? 20 : 4);
                    } else if (auto* l = qobject_cast<QLabel*>(w); l && !l->wordWrap()) {
                        text = l->text();
                        room = l->contentsRect().width();
                    }
                    // Labels that wrap and widgets that are neither button nor label reach this
                    // point with no text and are skipped.
                    if (text.isEmpty()) continue;
                    QVERIFY2(w->fontMetrics().horizontalAdvance(Plain(text)) <= room,
                             qPrintable(w->objectName() + ": " + text));
                }
                // Grid headings too (the trustee grid's volumes column).
                for (QHeaderView* header : window->findChildren<QHeaderView*>()) {
                    if (!header->isVisible() || header->orientation() != Qt::Horizontal) continue;
                    for (int c = 0; c < header->count(); ++c) {
                        if (header->isSectionHidden(c)) continue;
                        const QString heading = header->model()->headerData(c, Qt::Horizontal).toString();
                        // Eight pixels are kept for the section's margins, so a heading 60 pixels
                        // wide needs a section of at least 68.
                        QVERIFY2(header->fontMetrics().horizontalAdvance(heading) + 8 <= header->sectionSize(c),
                                 qPrintable(heading));
                    }
                }
            }
            window->resize(design.width() + 120, design.height() + 80);
            // Read back from the window and not computed, so the comparison uses the size it
            // really had when it was closed.
            left = window->size();
            window->hide();
        }
        {
            const Windows windows = Open(kind);
            QDialog* window = windows.shown();
            // As left, unless the screen is smaller (a large scale factor): then as large as it allows.
            const QSize room = window->screen()->availableGeometry().size();
            // The minimum is applied last and wins over the screen. A window left at 517 by 381 on
            // a screen with 500 by 400 available opens at 500 by 381, provided its minimum is no
            // larger.
            QCOMPARE(window->size(), left.boundedTo(room).expandedTo(window->minimumSize()));
        }
        world.Stop();
    }
};

// Supplies main() with a QApplication and runs the slots. The class with Q_OBJECT is declared in a
// source file, so its generated moc code has to be included after it.
QTEST_MAIN(AccountsDesktopTest)
#include "accounts_desktop_test.moc"
