// frmRemoteConsole on the desktop, against nimbrel-server on loopback:
// keys act on press (a key that closed a dialog stays there), F5, mnemonics
// and the first focus; a refresh that keeps marks and place by connection
// number while the server's list changes; captions that fit in both banks
// and grids that take the room; the status line; names and states as screen
// readers get them.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <set>

#include "common/qt/list_tools.h"
#include "common/texts.h"
#include "console/console_grid.h"
#include "console/pictures.h"
#include "console/remote_console_form.h"
#include "console/user_columns.h"
#include "console/volume_columns.h"
#include "netmgt/server_table.h"
#include "network/console_connect.h"
#include "tests/console/console_fixture.h"

using namespace nimbrel;
using namespace nimbrel::testing;
using console::ConsoleGrid;
using console::RemoteConsoleForm;

namespace {

// Grid columns and rows both start one late: column 0 holds the marks, so the name is at 1 + its
// own index, and row 0 holds the captions, so the first user is at row 1.
std::string UserOfRow(ConsoleGrid* grid, int row) { return grid->Text(row, 1 + console::kUserColumnName); }

// Takes its own copy and drops the mnemonic sign, which is not drawn as a character. A width
// measured with it still in the text would come out too large.
QString Plain(QString text) { return text.remove('&'); }

// The connection number of a user on a server; "" when not connected.
std::string ConnectionOf(ConsoleWorld& world, const std::string& server, const std::string& user) {
    // A line starts with seven characters before the number, which runs to the first space. The
    // space after the name in the search text keeps a name from matching a longer one that begins
    // with it: " user=U02 " is not found in " user=U020 ".
    for (const auto& line : world.ControlLines("sessions " + server))
        if (line.find(" user=" + user + " ") != std::string::npos) return line.substr(7, line.find(' ') - 7);
    // The tests append the result to a control command without testing it, so the user has to be
    // connected at the time of the call.
    return {};
}

}  // namespace

class ConsoleDesktopTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ConsoleWorld> world;
    std::unique_ptr<ConsoleUi> ui;
    // Kept in the class and not in the test, because QVERIFY and QCOMPARE leave a test at the
    // first failure; cleanup can then still end the console.
    std::unique_ptr<OpenConsole> open;

    // The tests check the result for null before they use it. A second call in the same test
    // replaces the earlier OpenConsole, so a form pointer from before must not be used afterwards.
    RemoteConsoleForm* Start(const std::string& server = "AURORA", bool keepPlace = false) {
        open = StartConsole(server, kProtocolSmb, "SUPERVISOR", "NIMBREL", keepPlace);
        return open->Form();
    }

private slots:
    void initTestCase() {
        world = std::make_unique<ConsoleWorld>();
        // A failure here makes QtTest skip the test functions, so none of them runs against a
        // server that is not there.
        QVERIFY2(world->Server().Running(), "nimbrel-server did not start");
        ui = std::make_unique<ConsoleUi>();
    }
    void cleanupTestCase() {
        // Taken down in the reverse order of initTestCase, the interface before the server.
        ui.reset();
        world.reset();
    }
    void init() {
        ui->Reset();
        // The bank offset is global state. Offset 0 is the English bank, which the tests with
        // literal English names rely on.
        SetTextBankOffsetForTests(0);
    }
    void cleanup() {
        // A watcher may still be waiting when a test ends:
        // enterOnADialogsOkDoesNotActivateTheRowBelow sets one that must not fire. It is stopped
        // before the console closes, so that it cannot act on a dialog of the next test.
        StopDialogWatchers();
        if (open && open->object) open->object->ConsoleTerminate();
        open.reset();
        // Copied before the Reset below and compared at the very end.
        const auto unexpected = ui->Unexpected();
        // The tests use server slot 1. The size is tested first because the list may not reach
        // that slot, and a nonzero Status means there is still a connection to give up.
        if (ServerStructure.size() > 1 && ServerStructure[1].Status != 0) DisconnectServer(1, -1);
        ui->Reset();
        SetTextBankOffsetForTests(0);
        // Takes off the users the tests connected, known by names that begin with U (UPAT, U01 to
        // U40). Others stay, such as MARY, whom popupsShowTheirCellsWhole expects to find without
        // connecting her.
        for (const auto& line : world->ControlLines("sessions AURORA")) {
            const auto name = line.find(" user=");
            if (name != std::string::npos && line.compare(name + 6, 1, "U") == 0)
                world->Control("disconnect AURORA " + line.substr(7, line.find(' ') - 7));
        }
        // Last on purpose: QCOMPARE returns from the function when it fails, and the steps above
        // must have run by then, or one unexpected box would upset the following tests as well.
        QCOMPARE(unexpected, std::vector<std::string>{});
    }

    // ---- Keyboard ----

    // Space and Enter act when pressed; a release alone (the end of a key
    // that closed a dialog above the grid) does nothing.
    void keysActOnPressNotOnRelease_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("press");
        // The count of activated signals, and below it whether the row ends up marked. Enter must
        // do the first without the second, Space the second without the first.
        QTest::addColumn<int>("activations");
        QTest::addColumn<bool>("marked");
        QTest::newRow("Enter pressed") << int(Qt::Key_Return) << true << 1 << false;
        QTest::newRow("Enter released only") << int(Qt::Key_Return) << false << 0 << false;
        QTest::newRow("Space pressed") << int(Qt::Key_Space) << true << 0 << true;
        QTest::newRow("Space released only") << int(Qt::Key_Space) << false << 0 << false;
    }
    void keysActOnPressNotOnRelease() {
        QFETCH(int, key);
        QFETCH(bool, press);
        QFETCH(int, activations);
        QFETCH(bool, marked);
        // No form stands behind this grid, so the test itself passes keyUp on to HandleKeyUp. The
        // grid is also the context object of that connection, which therefore ends with it.
        ConsoleGrid grid("GridTest", console::MarkColumn::Yes, nullptr);
        grid.SetColumnCount(3);
        // AddRow gives the new row's number, which SetMarkable takes. With three rows, row 2 used
        // below has a neighbour on either side.
        for (int i = 0; i < 3; ++i) grid.SetMarkable(grid.AddRow());
        connect(&grid, &ConsoleGrid::keyUp, &grid, [&grid](int k) { grid.HandleKeyUp(k); });
        QSignalSpy activated(&grid, &ConsoleGrid::activated);
        grid.SetRow(2);
        // The release is sent in either case. After a press it must add nothing: Enter still
        // counts 1 and not 2, and the mark set by Space is not taken back.
        if (press) QTest::keyPress(&grid, Qt::Key(key));
        QTest::keyRelease(&grid, Qt::Key(key));
        QCOMPARE(activated.count(), activations);
        QCOMPARE(grid.IsMarked(2), marked);
    }

    // Rows added inside an AddingRows reach the views together; until then
    // their texts and marks already answer, and when they arrive the find
    // box judges them, the marks show and the last one is current.
    void rowsAddedInABatchArriveWhole_data() {
        QTest::addColumn<int>("arrival");  // 0: events run, 1: the batch ends, 2: the current row is asked for
        QTest::newRow("events run in the batch") << 0;
        QTest::newRow("the batch ends") << 1;
        QTest::newRow("Row() asked in the batch") << 2;
    }
    void rowsAddedInABatchArriveWhole() {
        QFETCH(int, arrival);
        ConsoleGrid grid("GridTest", console::MarkColumn::Yes, nullptr);
        grid.SetColumnCount(3);
        auto* tools = new qt::ListTools(&grid);
        tools->SetFilter("keep");
        grid.SetMarkable(grid.AddRow());
        grid.SetText(1, 1, "keep 0");
        grid.SetRow(1);
        {
            ConsoleGrid::AddingRows adding(grid);
            for (int i = 1; i <= 20; ++i) {
                const int row = grid.AddRow();
                grid.SetText(row, 1, (i % 2 ? "keep " : "drop ") + std::to_string(i));
                grid.SetMarkable(row);
            }
            grid.ToggleMark(4);
            grid.SetMarked(5, true);
            QCOMPARE(grid.Rows(), 22);
            QCOMPARE(grid.MarkedCount(), 2);
            QCOMPARE(grid.Text(7, 1), std::string("drop 6"));
            if (arrival == 0) QTRY_COMPARE(grid.model()->rowCount(), 21);  // within a frame
            if (arrival == 2) QCOMPARE(grid.Row(), 21);
        }
        QCOMPARE(grid.model()->rowCount(), 21);
        QCOMPARE(grid.Row(), 21);
        for (int row = 1; row <= 21; ++row)
            QCOMPARE(grid.isRowHidden(row - 1), grid.Text(row, 1).rfind("drop", 0) == 0);
        const QModelIndex mark = grid.model()->index(4 - 1, 0);
        QCOMPARE(mark.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(mark.data(Qt::DecorationRole).value<QPixmap>().cacheKey(), console::CheckMarkPicture().cacheKey());
        QCOMPARE(grid.model()->index(6 - 1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QCOMPARE(grid.MarkedRows(), (std::vector<int>{4, 5}));
    }

    // Rows a frame showed become current no later than the user's own click:
    // the clicked row stays current when the grid is asked for it afterwards.
    void aClickAfterShownRowsKeepsTheClickedRow() {
        ConsoleGrid grid("GridTest", console::MarkColumn::Yes, nullptr);
        grid.SetColumnCount(3);
        grid.resize(300, 400);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        ConsoleGrid::AddingRows adding(grid);
        for (int i = 1; i <= 8; ++i) grid.SetText(grid.AddRow(), 1, "row " + std::to_string(i));
        QTRY_COMPARE(grid.model()->rowCount(), 8);  // shown by the frame, not yet made current
        const QRect third = grid.visualRect(grid.model()->index(2, 1));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, third.center());
        QCOMPARE(grid.Row(), 3);
    }

    // A header sort moves whole rows: the current row, the highlighted row
    // and the marks go with their texts; numbers sort by value.
    void sortTakesTheCurrentRowAndTheMarksAlong_data() {
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("sorted");
        QTest::newRow("ascending") << int(Qt::AscendingOrder) << QStringList{"9", "10", "alpha", "Beta"};
        QTest::newRow("descending") << int(Qt::DescendingOrder) << QStringList{"Beta", "alpha", "10", "9"};
    }
    void sortTakesTheCurrentRowAndTheMarksAlong() {
        QFETCH(int, order);
        QFETCH(QStringList, sorted);
        ConsoleGrid grid("GridTest", console::MarkColumn::Yes, nullptr);
        grid.SetColumnCount(3);
        const char* texts[] = {"10", "Beta", "9", "alpha"};
        for (const char* text : texts) {
            const int row = grid.AddRow();
            grid.SetText(row, 1, text);
            grid.SetText(row, 2, std::string("of ") + text);
            grid.SetMarkable(row);
        }
        grid.SetMarked(3, true);  // "9"
        grid.SetRow(2);           // "Beta"
        grid.SignedAllGridRow();
        grid.SortBy(1, Qt::SortOrder(order));
        QStringList now;
        for (int row = 1; row < grid.Rows(); ++row) {
            now << QString::fromStdString(grid.Text(row, 1));
            QCOMPARE(grid.Text(row, 2), "of " + grid.Text(row, 1));
        }
        QCOMPARE(now, sorted);
        QCOMPARE(grid.Text(grid.Row(), 1), std::string("Beta"));
        QVERIFY(grid.selectionModel()->isSelected(grid.model()->index(grid.Row() - 1, 2)));
        QCOMPARE(grid.MarkedCount(), 1);
        QCOMPARE(grid.Text(grid.MarkedRows().front(), 1), std::string("9"));
        QCOMPARE(grid.model()->index(grid.MarkedRows().front() - 1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    }

    // Enter on the message box's OK sends the message; its release, which
    // lands on the users list below, opens no volumes popup.
    void enterOnADialogsOkDoesNotActivateTheRowBelow() {
        // Connected before the console opens, so that the user is in the list from its first fill.
        world->Control("connect AURORA UPAT 127.0.50.1 netware");
        RemoteConsoleForm* form = Start();
        QVERIFY(form);
        form->tabRemoteConsole->setCurrentIndex(RemoteConsoleForm::kTabUsers);
        ConsoleGrid* grid = form->GridUsers;
        grid->SetRow(RowOfUser(grid, "UPAT"));
        bool popup = false;
        // Set before the click, which opens the box. The watcher sends the press alone; the
        // matching release is held back and sent to the grid further down, as happens when a
        // dialog closes while the key is still down.
        WhenDialogShows("frmSendMessageInputBox", [](QWidget* box) {
            QTest::keyClicks(box->findChild<QLineEdit*>("TextMessage"), "hello");
            QTest::keyPress(box, Qt::Key_Return);
        });
        form->c3dSendMessage_Click();
        // This watcher is expected to stay idle. Should the popup open after all, it is noted and
        // closed, so the test ends with a failure and does not hang in an open dialog.
        WhenDialogShows("frmUsersVolumes", [&popup](QWidget* w) {
            popup = true;
            w->close();
        });
        QTest::keyRelease(grid, Qt::Key_Return);
        // Lets the event loop run for a while, so that a popup opened a little later would still
        // be seen by the watcher.
        QTest::qWait(100);
        QVERIFY(!popup);
        // Asks the server itself, by connection number, whether the text arrived. Without this the
        // test would also pass if Enter had done nothing in the message box.
        QVERIFY(world->Control("messages AURORA " + ConnectionOf(*world, "AURORA", "UPAT")).find("hello") !=
                std::string::npos);
    }

    void f5RefreshesAsTheButtonDoes_data() {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("Refresh enabled") << true;
        QTest::newRow("Refresh disabled") << false;
    }
    void f5RefreshesAsTheButtonDoes() {
        QFETCH(bool, enabled);
        RemoteConsoleForm* form = Start();
        QVERIFY(form);
        form->activateWindow();
        // Qt matches shortcuts in the active window. Without the wait F5 could arrive too early,
        // and the enabled case would fail for no fault of the form.
        QVERIFY(QTest::qWaitForWindowActive(form));
        form->c3dRefresh->setEnabled(enabled);
        // Counts clicks of the button and not refreshes of the lists: the key has to go through
        // the button, and so a disabled button has to stop it too.
        QSignalSpy clicked(form->c3dRefresh, &QToolButton::clicked);
        QTest::keyClick(form, Qt::Key_F5);
        QCOMPARE(clicked.count(), enabled ? 1 : 0);
    }

    // On each tab the shown tabs and buttons have mnemonics of their own, in
    // both banks; a list's tab puts the keyboard on the list's first row.
    void mnemonicsAreUniqueAndListsTakeTheFocus_data() {
        QTest::addColumn<int>("bank");
        QTest::addColumn<int>("tab");
        // The offset is cast to int because both values of the list need one type, and because
        // QFETCH(int, bank) accepts a column of exactly that type.
        for (int bank : {0, int(kJapaneseBankOffset)}) {
            const char* b = bank ? "ja" : "en";
            QTest::newRow(qPrintable(QString("%1 users").arg(b))) << bank << int(RemoteConsoleForm::kTabUsers);
            QTest::newRow(qPrintable(QString("%1 volumes").arg(b))) << bank << int(RemoteConsoleForm::kTabVolumes);
        }
    }
    void mnemonicsAreUniqueAndListsTakeTheFocus() {
        QFETCH(int, bank);
        QFETCH(int, tab);
        world->Control("connect AURORA UPAT 127.0.50.1 netware");
        RemoteConsoleForm* form = Start();  // AURORA has jukeboxes: every volume button shows
        QVERIFY(form);
        // The console was opened in English, so after the change of bank its captions have to be
        // written again before they can be compared.
        SetTextBankOffsetForTests(bank);
        form->SetConsoleCaptions();
        form->tabRemoteConsole->setCurrentIndex(tab);
        std::map<QKeySequence, QString> seen;
        QStringList clashes;
        auto note = [&](const QString& text) {
            // Two texts clash when they give the same key: "&Users" and "&Update" would both give
            // Alt+U. A text without a mnemonic gives an empty sequence and is passed over, or any
            // two such texts would count as a clash.
            const QKeySequence key = QKeySequence::mnemonic(text);
            if (key.isEmpty()) return;
            if (seen.count(key)) clashes << seen[key] + " / " + text;
            seen[key] = text;
        };
        // The tab captions stay reachable whichever tab is open, so they are noted first and share
        // one map with the buttons. Hidden buttons are left out, since their keys cannot be used
        // at the same time.
        for (int i = 0; i < form->tabRemoteConsole->count(); ++i) note(form->tabRemoteConsole->tabText(i));
        for (QToolButton* b : form->p3dToolBar->findChildren<QToolButton*>())
            if (b->isVisibleTo(form)) note(b->text());
        QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join(", ")));
        ConsoleGrid* grid = tab == RemoteConsoleForm::kTabUsers ? form->GridUsers : form->GridVolumes;
        // Asks the form for its focus widget, which it remembers even while the window is not
        // active. The cast gives both sides of QCOMPARE the same type.
        QCOMPARE(form->focusWidget(), static_cast<QWidget*>(grid));
        QCOMPARE(grid->Row(), 1);
    }

    // ---- Refresh keeps the place ----

    // Marked and scrolled down, the list is refreshed while a user above
    // leaves: the mark, the current row and the top row stay with their
    // users; the one who left is gone.
    void refreshKeepsMarksAndPlaceByConnection() {
        for (int i = 1; i <= 40; ++i) {
            const QString name = QString("U%1").arg(i, 2, 10, QChar('0'));
            world->Control(QString("connect AURORA %1 127.0.51.%2 netware").arg(name).arg(i).toStdString());
        }
        RemoteConsoleForm* form = Start();
        QVERIFY(form);
        form->tabRemoteConsole->setCurrentIndex(RemoteConsoleForm::kTabUsers);
        ConsoleGrid* grid = form->GridUsers;
        QVERIFY(grid->Rows() > 40);
        grid->SetMarked(RowOfUser(grid, "U25"), true);
        grid->SetRow(RowOfUser(grid, "U31"));
        grid->SignedAllGridRow();
        grid->scrollTo(grid->model()->index(RowOfUser(grid, "U28") - 1, 1), QAbstractItemView::PositionAtTop);
        QApplication::processEvents();
        const std::string top = UserOfRow(grid, grid->rowAt(0) + 1);
        QVERIFY(top.rfind("U2", 0) == 0);
        // U02 leaves under the open window.
        world->Control("disconnect AURORA " + ConnectionOf(*world, "AURORA", "U02"));
        form->c3dRefresh_Click();
        QApplication::processEvents();
        QCOMPARE(RowOfUser(grid, "U02"), 0);
        QVERIFY(grid->IsMarked(RowOfUser(grid, "U25")));
        QCOMPARE(grid->MarkedCount(), 1);
        QCOMPARE(form->NumberOfSelectedUsers, std::int16_t{1});
        QCOMPARE(UserOfRow(grid, grid->Row()), std::string("U31"));
        QCOMPARE(UserOfRow(grid, grid->rowAt(0) + 1), top);
    }

    // ---- Layout ----

    // At its least size and in either bank no caption is cut; a larger
    // window gives the room to the grids.
    void captionsFitInBothBanksAndGridsTakeTheRoom_data() {
        QTest::addColumn<int>("bank");
        QTest::newRow("en") << 0;
        QTest::newRow("ja") << int(kJapaneseBankOffset);
    }
    void captionsFitInBothBanksAndGridsTakeTheRoom() {
        QFETCH(int, bank);
        RemoteConsoleForm* form = Start();
        QVERIFY(form);
        SetTextBankOffsetForTests(bank);
        form->SetConsoleCaptions();
        form->tabRemoteConsole->setCurrentIndex(RemoteConsoleForm::kTabVolumes);
        // The least size leaves the captions the least room. The events are processed so that the
        // layout has set the widths before they are read.
        form->resize(form->minimumSize());
        QApplication::processEvents();
        // Cut captions are collected and reported together, so that one run names them all and not
        // just the first.
        QStringList cut;
        for (QToolButton* b : form->p3dToolBar->findChildren<QToolButton*>()) {
            if (!b->isVisibleTo(form)) continue;
            if (b->fontMetrics().horizontalAdvance(Plain(b->text())) > b->width()) cut << b->text();
        }
        QTabBar* bar = form->tabRemoteConsole->tabBar();
        for (int i = 0; i < bar->count(); ++i)
            if (bar->fontMetrics().horizontalAdvance(Plain(bar->tabText(i))) > bar->tabRect(i).width()) cut << bar->tabText(i);
        for (QLabel* l : form->tabInformation->findChildren<QLabel*>())
            if (l->isVisibleTo(form) && l->fontMetrics().horizontalAdvance(l->text()) > l->width()) cut << l->text();
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(" | ")));
        // The window grows by 300 by 200 and the grid has to grow by exactly as much. If another
        // widget took even a pixel of the new room, one of the two comparisons would fail.
        const QSize grid = form->GridVolumes->size();
        form->resize(form->width() + 300, form->height() + 200);
        QApplication::processEvents();
        QCOMPARE(form->GridVolumes->width(), grid.width() + 300);
        QCOMPARE(form->GridVolumes->height(), grid.height() + 200);
        // The columns share the new width too (room is left for a scroll bar).
        ConsoleGrid* volumes = form->GridVolumes;
        int columns = 0;
        for (int c = 0; c < volumes->columnCount(); ++c)
            if (!volumes->isColumnHidden(c)) columns += volumes->columnWidth(c);
        // The width inside the frame, less a scroll bar. With a grid 800 wide, a frame of 1 and a
        // scroll bar of 16 the room is 782, and column sums from 779 to 785 pass; the 3 pixels
        // allow for rounding when the width is shared out.
        const int room = volumes->width() - 2 * volumes->frameWidth() -
                         volumes->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, volumes);
        QVERIFY2(std::abs(columns - room) <= 3, qPrintable(QString("%1 of %2").arg(columns).arg(room)));
    }

    // The jukeboxes' grid shows its three captions whole in either bank, and
    // its unused mark column is neither clickable nor heard.
    void jukeboxCaptionsFitAndTheMarkColumnIsHidden_data() { captionsFitInBothBanksAndGridsTakeTheRoom_data(); }
    void jukeboxCaptionsFitAndTheMarkColumnIsHidden() {
        QFETCH(int, bank);
        // Set before the console opens, so that here the form loads in this bank, unlike the tests
        // that change the bank under an open window.
        SetTextBankOffsetForTests(bank);
        RemoteConsoleForm* form = Start();
        QVERIFY(form);
        form->tabRemoteConsole->setCurrentIndex(RemoteConsoleForm::kTabVolumes);
        ConsoleGrid* grid = form->GridJukeboxes;
        QVERIFY(grid->isVisibleTo(form) && grid->Rows() > 1);
        QVERIFY(grid->isColumnHidden(0));
        QHeaderView* header = grid->horizontalHeader();
        // The header keeps a margin on both sides of a caption, so a column as wide as the bare
        // text would still cut it.
        const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int column = 1; column <= 3; ++column) {
            const QString caption = QString::fromStdString(grid->Header(column));
            QVERIFY2(header->fontMetrics().horizontalAdvance(caption) + margins <= grid->columnWidth(column),
                     qPrintable(caption));
        }
        // Screen readers pass over the hidden mark cell and read the number.
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid);
        QVERIFY(table && table->tableInterface());
        // The accessible table counts its rows from 0 without the captions. Cell (0, 1) is
        // therefore the grid's Text(1, 1), while hidden column 0 keeps its index.
        QAccessibleInterface* mark = table->tableInterface()->cellAt(0, 0);
        QAccessibleInterface* number = table->tableInterface()->cellAt(0, 1);
        QVERIFY(mark && number);
        QVERIFY(mark->state().invisible);
        QVERIFY(!number->state().invisible);
        QCOMPARE(number->text(QAccessible::Name), QString::fromStdString(grid->Text(1, 1)));
    }

    // Both popups open wide enough for every caption and cell, in either
    // bank (a login time in Japanese is longer than the designed column).
    void popupsShowTheirCellsWhole_data() {
        QTest::addColumn<int>("bank");
        QTest::addColumn<bool>("users");
        for (int bank : {0, int(kJapaneseBankOffset)}) {
            const char* b = bank ? "ja" : "en";
            QTest::newRow(qPrintable(QString("%1, volume's users").arg(b))) << bank << false;
            QTest::newRow(qPrintable(QString("%1, user's volumes").arg(b))) << bank << true;
        }
    }
    void popupsShowTheirCellsWhole() {
        QFETCH(int, bank);
        QFETCH(bool, users);
        SetTextBankOffsetForTests(bank);
        RemoteConsoleForm* form = Start();
        QVERIFY(form);
        QStringList cut;
        int rows = 0;
        WhenDialogShows(users ? "frmUsersVolumes" : "frmVolumesUsers", [&](QWidget* popup) {
            auto* grid = popup->findChild<ConsoleGrid*>();
            const QHeaderView* header = grid->horizontalHeader();
            for (int c = 0; c < grid->columnCount(); ++c) {
                if (grid->isColumnHidden(c)) continue;
                if (header->sectionSizeHint(c) > grid->columnWidth(c)) cut << QString::fromStdString(grid->Header(c));
                // What the view itself finds its cells need, as it paints them.
                if (static_cast<QAbstractItemView*>(grid)->sizeHintForColumn(c) > grid->columnWidth(c))
                    for (int r = 1; r < grid->Rows(); ++r) cut << QString::fromStdString(grid->Text(r, c));
            }
            rows = grid->Rows() - 1;
            QTest::keyClick(popup, Qt::Key_Escape);
        });
        if (users) {
            form->tabRemoteConsole->setCurrentIndex(RemoteConsoleForm::kTabUsers);
            form->GridUsers->SetRow(RowOfUser(form->GridUsers, "MARY"));
            form->GridUsers_KeyUp(Qt::Key_Return);
        } else {
            form->tabRemoteConsole->setCurrentIndex(RemoteConsoleForm::kTabVolumes);
            ConsoleGrid* volumes = form->GridVolumes;
            for (int r = 1; r < volumes->Rows(); ++r)
                if (volumes->Text(r, volumes->FirstDataColumn() + console::kVolumeColumnName) == "SYS") volumes->SetRow(r);
            form->GridVolumes_KeyUp(Qt::Key_Return);
        }
        QVERIFY(rows > 0);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(" | ")));
    }

    // A popup's column grows for a cell a pixel wider than it, whatever its
    // letters: pairs that kern, ligatures, wide and narrow letters, kana.
    void popupColumnGrowsForACellJustWiderThanIt_data() {
        QTest::addColumn<QString>("letters");
        QTest::addColumn<int>("over");  // pixels the cell is wider than its column; below 0: narrower
        QTest::newRow("kerning pairs") << "AVAWAY To.Ty.Yo,LT" << 1;
        QTest::newRow("ligatures") << "fi ffl fj ffi" << 1;
        QTest::newRow("wide letters") << "WMWM@" << 1;
        QTest::newRow("narrow letters") << "il.:;|!" << 1;
        QTest::newRow("accented") << QString::fromUtf8("\u00c5\u00e9\u00ff\u0141") << 1;
        QTest::newRow("kana") << QString::fromUtf8("\u30dc\u30ea\u30e5\u30fc\u30e0") << 1;
        QTest::newRow("a volume name that fits") << "CDTITLE03 " << -1;
    }
    void popupColumnGrowsForACellJustWiderThanIt() {
        QFETCH(QString, letters);
        QFETCH(int, over);
        ConsoleGrid owner("GridOwner", console::MarkColumn::No, nullptr);
        QDialog popup;
        auto* grid = new ConsoleGrid("GridPopup", console::MarkColumn::No, &popup);
        grid->FillPopup(&popup, 100);
        grid->SetColumnCount(2);
        const QFontMetrics metrics(grid->font());
        QString text = letters;
        while (metrics.horizontalAdvance(text + letters) <= 230) text += letters;
        grid->SetText(grid->AddRow(), 0, "x");
        grid->SetText(grid->AddRow(), 0, text.toStdString());
        // What the view itself needs to paint the cell without "...".
        const int need = static_cast<QAbstractItemView*>(grid)->sizeHintForColumn(0);
        grid->setColumnWidth(0, need - over);
        owner.PlacePopup(&popup, grid);
        if (over > 0) {
            QVERIFY2(grid->columnWidth(0) >= need, qPrintable(QString("%1 < %2").arg(grid->columnWidth(0)).arg(need)));
            QVERIFY(grid->columnWidth(0) <= need + 1);  // fitted, not guessed wide
        } else {
            QCOMPARE(grid->columnWidth(0), need - over);
        }
    }

    // The highlighted row keeps the active colours in a window that is not active.
    // Desktop colours set before the grid exists, or changed under it (a theme
    // switch), are followed.
    void highlightedRowKeepsItsColoursWithoutTheFocus_data() {
        QTest::addColumn<bool>("changedUnderTheGrid");
        QTest::newRow("colours before the grid") << false;
        QTest::newRow("colours changed under the grid") << true;
    }
    void highlightedRowKeepsItsColoursWithoutTheFocus() {
        QFETCH(bool, changedUnderTheGrid);
        const QPalette before = QApplication::palette();
        QPalette colours = before;
        colours.setColor(QPalette::Active, QPalette::Highlight, QColor(0, 0, 200));
        colours.setColor(QPalette::Inactive, QPalette::Highlight, QColor(200, 200, 200));
        if (!changedUnderTheGrid) QApplication::setPalette(colours);
        ConsoleGrid grid("GridTest", console::MarkColumn::Yes, nullptr);
        if (changedUnderTheGrid) QApplication::setPalette(colours);
        grid.SetColumnCount(3);
        grid.resize(300, 120);
        for (int i = 0; i < 3; ++i) grid.SetText(grid.AddRow(), 1, "row " + std::to_string(i));
        grid.SetRow(2);
        grid.SignedAllGridRow();
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QWidget other;
        other.show();
        other.activateWindow();
        QTRY_VERIFY(!grid.isActiveWindow());
        const QImage shot = grid.viewport()->grab().toImage();
        QApplication::setPalette(before);
        const QRect cell = grid.visualRect(grid.model()->index(1, 2));
        QCOMPARE(shot.pixelColor(cell.center() + QPoint(cell.width() / 4, 0)), QColor(0, 0, 200));
    }

    // The next console opens with the size and tab the last one closed with.
    void sizeAndTabAreRememberedBetweenConsoles() {
        RemoteConsoleForm* form = Start();
        QVERIFY(form);
        form->tabRemoteConsole->setCurrentIndex(RemoteConsoleForm::kTabUsers);
        const QSize size = form->minimumSize() + QSize(40, 60);  // still on the 800-pixel offscreen screen
        form->resize(size);
        form->c3dClose_Click();
        // The one call that passes keepPlace as true; the other tests leave it false and open
        // without asking for the earlier place.
        form = Start("AURORA", true);
        QVERIFY(form);
        QCOMPARE(form->size(), size);
        QCOMPARE(form->tabRemoteConsole->currentIndex(), int(RemoteConsoleForm::kTabUsers));
        // Nobody has clicked the tab in this console, so a filled users list shows that the
        // restored tab also loads its data.
        QVERIFY(form->GridUsers->Rows() > 1);
    }

    // ---- Status line ----

    void statusLineCountsAndTellsTheLastRefresh() {
        world->Control("connect AURORA UPAT 127.0.50.1 netware");
        RemoteConsoleForm* form = Start();
        QVERIFY(form);
        form->tabRemoteConsole->setCurrentIndex(RemoteConsoleForm::kTabUsers);
        form->GridUsers->SetMarked(RowOfUser(form->GridUsers, "UPAT"), true);
        // A second of slack, so that a refresh within the same second passes even if its time was
        // taken without the fraction.
        const QTime before = QTime::currentTime().addSecs(-1);
        form->c3dRefresh_Click();
        QVERIFY(form->LastRefresh >= before);
        // Built from what the form holds after the refresh. Each Rows() counts the caption row, so
        // one is taken off; the 1 is the user marked above.
        const std::string expected = LoadText(1711, {{"|1", std::to_string(form->GridUsers->Rows() - 1)},
                                                     {"|2", std::to_string(form->GridVolumes->Rows() - 1)},
                                                     {"|3", "1"},
                                                     {"|4", form->LastRefresh.toString("HH:mm:ss").toStdString()}});
        QCOMPARE(form->lblConsoleStatus->text().toStdString(), expected);
        // Keeps the comparison from passing on empty lists, where the line would agree with counts
        // of 0.
        QVERIFY(form->GridUsers->Rows() - 1 >= 2 && form->GridVolumes->Rows() - 1 > 0);
    }

    // ---- Screen readers ----

    void screenReadersHearNamesAndMarks() {
        world->Control("connect AURORA UPAT 127.0.50.1 netware");
        RemoteConsoleForm* form = Start();
        QVERIFY(form);
        form->tabRemoteConsole->setCurrentIndex(RemoteConsoleForm::kTabUsers);
        ConsoleGrid* grid = form->GridUsers;
        const int row = RowOfUser(grid, "UPAT");
        grid->SetMarked(row, true);
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid);
        QVERIFY(table && table->tableInterface());
        QCOMPARE(table->text(QAccessible::Name), QString("Users List"));
        QAccessibleInterface* mark = table->tableInterface()->cellAt(row - 1, 0);
        QVERIFY(mark);
        QVERIFY(mark->state().checkable);
        QVERIFY(mark->state().checked);
        QCOMPARE(mark->text(QAccessible::Name), QString("Marked"));
        grid->SetMarked(row, false);
        // The cell is fetched again after the mark is cleared, so that the state read belongs to
        // the grid as it is now.
        mark = table->tableInterface()->cellAt(row - 1, 0);
        QVERIFY(!mark->state().checked);
        // Values are read with their captions; the status lines and buttons have names.
        const struct { const char* label; const char* name; } values[] = {
            {"lblConnectedUsers", "Users Currently Connected"},
            {"lblMaxVolumes", "Volumes Maximum Number"},
            {"lblCacheHits", "Cache Hits"},
            {"lblServerUpTime", "Server Up Time"},
        };
        // These labels show a bare value. Heard alone it would mean nothing, so the accessible
        // name has to carry the caption.
        for (const auto& v : values)
            QCOMPARE(QAccessible::queryAccessibleInterface(form->InfoLabel(v.label))->text(QAccessible::Name),
                     QString(v.name));
        QCOMPARE(QAccessible::queryAccessibleInterface(form->TextStatusLines)->text(QAccessible::Name),
                 QString("Status lines"));
        // Hidden buttons are checked here too, since they can show for another server or tab.
        for (QToolButton* b : form->p3dToolBar->findChildren<QToolButton*>())
            QVERIFY2(!QAccessible::queryAccessibleInterface(b)->text(QAccessible::Name).isEmpty(),
                     qPrintable(b->objectName()));
        // Copy reads the mark cell by its name, and leaves hidden columns out.
        form->GridUsers->SetMarked(row, true);
        auto* tools = qt::ListTools::Of(grid);
        QVERIFY(tools);
        const TextRows rows = tools->VisibleRows(false);
        // The first of the copied rows holds the captions, so rows[row] below needs no shift. Its
        // size equals the column count because the users list has no hidden column here.
        QCOMPARE(rows.front().size(), std::size_t(grid->columnCount()));
        QCOMPARE(rows[row][0], std::string("Marked"));
    }
};

QTEST_MAIN(ConsoleDesktopTest)
#include "desktop_test.moc"
