// The shared list tools on real widgets: find, copy, export, sorting, the
// place kept across a refill, remembered windows and picture cells that
// screen readers can read.
#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtTest>

#include "common/qt/checked_cells.h"
#include "common/qt/keep_place.h"
#include "common/qt/list_tools.h"
#include "common/qt/window_memory.h"
#include "common/settings.h"
#include "common/texts.h"
#include "temp_dir.h"

using namespace nimbrel;
using namespace nimbrel::qt;

namespace {
const TextEntry kTable[] = {
#include "common/texts_shared.inc"
};

// The padding to four digits makes text order equal number order, and lets a filter such as
// USER001 stand for exactly the ten keys USER0010 to USER0019.
QString Key(int n) { return QString("USER%1").arg(n, 4, 10, QChar('0')); }

// Rows USERnnnn | a size | a hidden column, like the suite's grids.
void Fill(QTableWidget& table, const QList<int>& numbers) {
    // Dropping the rows deletes their items along with the selection and the current cell, so a
    // refill starts from nothing and whatever survives it was put back by the code under test.
    table.setRowCount(0);
    table.setColumnCount(3);
    table.setHorizontalHeaderLabels({"Name", "Size", "Hidden"});
    table.setColumnHidden(2, true);
    for (int n : numbers) {
        const int row = table.rowCount();
        table.insertRow(row);
        table.setItem(row, 0, new QTableWidgetItem(Key(n)));
        table.setItem(row, 1, new QTableWidgetItem(QString::number(n * 10)));
        // The same word in every hidden cell: a search, copy or export that looked into hidden
        // columns would show it at once.
        table.setItem(row, 2, new QTableWidgetItem("secret"));
    }
}

QList<int> Range(int from, int to) {
    QList<int> numbers;
    for (int n = from; n <= to; ++n) numbers << n;
    return numbers;
}

int VisibleRowCount(const QTableWidget& table) {
    int shown = 0;
    for (int row = 0; row < table.rowCount(); ++row) shown += table.isRowHidden(row) ? 0 : 1;
    return shown;
}

}  // namespace

class ListToolsTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this slot before the others, and the installed texts then serve all of them.
    void initTestCase() { InstallTextTable(kTable); }

    void theFindBoxNarrowsEvenRowsAddedLaterAndEscapeClearsIt() {
        QWidget window;
        auto* table = new QTableWidget(&window);
        table->setObjectName("GridUsers");
        Fill(*table, Range(1, 2000));
        ListTools tools(table);
        QLineEdit* box = tools.FilterBox();
        QCOMPARE(box->objectName(), QString("GridUsersFilter"));
        QTest::keyClicks(box, "user001");
        // The small letters typed into the box must match the capitals in the cells, anywhere in
        // the text.
        QCOMPARE(VisibleRowCount(*table), 10);  // USER0010..USER0019
        // The hidden column is not searched.
        tools.SetFilter("secret");
        QCOMPARE(VisibleRowCount(*table), 0);
        tools.SetFilter("USER200");
        // Of the keys up to 2000 only USER2000 contains USER200; USER0200 does not, because of its
        // leading zero.
        QCOMPARE(VisibleRowCount(*table), 1);
        const int row = table->rowCount();
        // The filter stays in force while the list changes. The new row is hidden because OTHER
        // does not match, and appears once its text becomes USER2001, with no further call to
        // SetFilter.
        table->insertRow(row);
        table->setItem(row, 0, new QTableWidgetItem("OTHER"));
        QVERIFY(table->isRowHidden(row));
        table->item(row, 0)->setText("USER2001");
        QVERIFY(!table->isRowHidden(row));
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Escape);
        QCOMPARE(box->text(), QString());
        // An empty box shows everything: the 2000 filled rows and the one added above.
        QCOMPARE(VisibleRowCount(*table), 2001);
    }

    // The keyboard reaches the find box from the list and comes back.
    void ctrlFGoesToTheFindBoxAndDownComesBack() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* table = new QTableWidget(&window);
        table->setObjectName("GridUsers");
        Fill(*table, Range(1, 30));
        ListTools tools(table);
        layout->addWidget(tools.FilterBox());
        layout->addWidget(table);
        window.show();
        window.activateWindow();
        // Keyboard focus exists only in an active window, so without this wait focusWidget could
        // be null and the checks below would fail by chance.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        tools.SetFilter("old");
        table->setFocus();
        QTest::keySequence(table, QKeySequence::Find);
        QCOMPARE(QApplication::focusWidget(), tools.FilterBox());
        // The old text must come back selected, so that typing replaces it. Otherwise the box
        // would hold "olduser002" and no row would match, instead of USER0020 to USER0029.
        QCOMPARE(tools.FilterBox()->selectedText(), QString("old"));
        QTest::keyClicks(tools.FilterBox(), "user002");
        QCOMPARE(VisibleRowCount(*table), 10);
        QTest::keyClick(tools.FilterBox(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), table);
    }

    // The tools are the view's child and outlive its own destructor: the
    // model's last signals must not reach the half-destroyed view (the
    // sanitizer build catches the call).
    void aViewDeletedWithItsToolsEndsQuietly() {
        // The table lives on the heap so that the test chooses the moment of its destruction,
        // while a filter is active and rows are hidden.
        auto* table = new QTableWidget;
        Fill(*table, Range(1, 20));
        auto* tools = new ListTools(table);
        tools->SetFilter("USER001");
        QCOMPARE(VisibleRowCount(*table), 10);
        // A QPointer becomes null when its object is destroyed, so it tells whether the table took
        // its tools along without touching freed memory.
        QPointer<ListTools> watch(tools);
        delete table;
        QVERIFY(watch.isNull());
    }

    void copyAndExportTakeTheVisibleRowsAndColumnsWithTheHeader() {
        QTableWidget table;
        table.setObjectName("GridVolumes");
        Fill(table, {1, 2, 3});
        table.item(1, 0)->setText("");
        // A cell without text is represented by its accessible text, as a picture cell would be.
        // The comma and the quotes in it are there to test the CSV quoting further down.
        table.item(1, 0)->setData(Qt::AccessibleTextRole, "marked, \"B\"");
        ListTools tools(&table);
        tools.SetFilter("3");  // USER0003 (and its size 30)
        QCOMPARE(VisibleRowCount(table), 1);
        tools.SetFilter("");
        // With a row selected only that row is copied under the header; after clearSelection every
        // visible row is.
        table.selectRow(2);
        tools.Copy();
        QCOMPARE(QApplication::clipboard()->text(), QString("Name\tSize\nUSER0003\t30\n"));
        table.clearSelection();
        tools.Copy();
        QCOMPARE(QApplication::clipboard()->text(),
                 QString("Name\tSize\nUSER0001\t10\nmarked, \"B\"\t20\nUSER0003\t30\n"));

        testing::TempDir dir;
        QString error;
        QVERIFY(tools.ExportTo(QString::fromStdString(dir.File("list.csv")), &error));
        // The CSV file ends its lines with CR LF and quotes a field that holds a comma or quotes,
        // doubling the inner ones: marked, "B" becomes "marked, ""B""". The clipboard text above
        // keeps the field as it is, between tabs.
        QCOMPARE(dir.Read("list.csv"), std::string("Name,Size\r\nUSER0001,10\r\n\"marked, \"\"B\"\"\",20\r\nUSER0003,30\r\n"));
        // The folder does not exist, so the file cannot be created: the export must return false
        // and say why.
        QVERIFY(!tools.ExportTo(QString::fromStdString(dir.File("no/such/folder.csv")), &error));
        QVERIFY(!error.isEmpty());
    }

    void sortingFollowsTheHeaderAndExportFollowsWhatIsShown() {
        QTableWidget table;
        Fill(table, {2, 3, 1});
        ListTools tools(&table);
        tools.SetSortable(true);
        // Setting the indicator does what a click on the header does, so the rows 2, 3, 1 are
        // shown as 3, 2, 1.
        table.horizontalHeader()->setSortIndicator(0, Qt::DescendingOrder);
        const TextRows rows = tools.VisibleRows(false);
        // The first of the four rows is the header, so the largest key is at index 1 and the
        // smallest at index 3.
        QCOMPARE(rows.size(), 4u);
        QCOMPARE(QString::fromStdString(rows[1][0]), Key(3));
        QCOMPARE(QString::fromStdString(rows[3][0]), Key(1));
    }

    void listsAndTheMenuWorkTheSameWay() {
        QListWidget list;
        list.setObjectName("lstUsers");
        list.addItems({"ADMIN", "GUEST", "SUPERVISOR"});
        ListTools tools(&list);
        auto* open = new QAction("Open", &list);
        tools.AddRowAction(open);
        const QList<QAction*> menu = tools.MenuActions();
        // The added action comes first, ahead of the two entries the tools bring themselves.
        QCOMPARE(menu.size(), 3);
        QCOMPARE(menu.first(), open);
        tools.SetFilter("su");
        QVERIFY(list.isRowHidden(0));
        QVERIFY(!list.isRowHidden(2));
        list.setFocus();
        list.setCurrentRow(2);
        QTest::keyClick(&list, Qt::Key_C, Qt::ControlModifier);
        // A list has no column titles, so the copied text starts with the row itself.
        QCOMPARE(QApplication::clipboard()->text(), QString("SUPERVISOR\n"));
        // The tools can be found again from the view alone, so other code need not keep a pointer
        // to them.
        QCOMPARE(ListTools::Of(&list), &tools);
    }

    void aRefillKeepsPlaceSelectionAndMarksByIdentity() {
        QTableWidget table;
        // A view this low cannot show 100 rows at once, so there is a scroll position to lose and
        // to restore.
        table.resize(300, 200);
        table.show();
        Fill(table, Range(1, 100));
        QSet<QString> marks{Key(10), Key(60)};
        auto key = KeyColumn(&table, 0);
        // The marks are stored by key, not by row. Both functions read the key from the table when
        // called, so after a refill the same row number may lead to another user.
        auto isMarked = [&](int row) { return marks.contains(key(row)); };
        auto setMarked = [&](int row, bool on) {
            if (on) marks.insert(key(row));
            else marks.remove(key(row));
        };
        table.setCurrentCell(49, 0);  // USER0050
        table.scrollToItem(table.item(39, 0), QAbstractItemView::PositionAtTop);
        QCOMPARE(table.indexAt(QPoint(1, 1)).row(), 39);
        {
            // KeepPlace takes the place and the marks when it is made and puts them back when the
            // block ends. The refill must therefore happen inside the block, and the marks may be
            // cleared only after this line.
            KeepPlace place(&table, key, isMarked, setMarked);
            marks.clear();  // the refill starts afresh
            QList<int> numbers = Range(1, 100);
            numbers.removeAll(5);   // a row above disappeared
            numbers.removeAll(60);  // and a marked one
            Fill(table, numbers);
        }
        QCOMPARE(key(table.currentRow()), Key(50));
        // The row of USER0005 above is gone, so USER0050 moves from row 49 to 48; the place
        // follows the name and not the number.
        QCOMPARE(table.currentRow(), 48);
        QVERIFY(table.selectionModel()->isRowSelected(48, QModelIndex()));
        // USER0060 has no row any more, so its mark is not brought back.
        QCOMPARE(marks, QSet<QString>{Key(10)});
        QCOMPARE(key(table.indexAt(QPoint(1, 1)).row()), Key(40));

        // The current row itself goes: the next one still there takes its place.
        {
            // Without the two mark functions only the place is kept.
            KeepPlace place(&table, key);
            QList<int> numbers = Range(1, 100);
            numbers.removeAll(50);
            numbers.removeAll(51);
            Fill(table, numbers);
        }
        QCOMPARE(key(table.currentRow()), Key(52));
    }

    void aWindowComesBackWhereItWasLeft() {
        testing::TempDir dir;
        // The settings are read and written in a temporary folder, so the test does not touch the
        // user's own.
        qputenv("NIMBREL_CONFIG_DIR", QByteArray::fromStdString(dir.Path()));
        // Both windows must be built alike, object names included, because what was stored for the
        // first is looked up by name for the second.
        auto build = [](QWidget& window) {
            window.setObjectName("frmRemoteConsole");
            window.setMinimumSize(300, 200);
            auto* layout = new QVBoxLayout(&window);
            auto* tabs = new QTabWidget(&window);
            tabs->setObjectName("tabRemoteConsole");
            tabs->addTab(new QWidget, "Users");
            tabs->addTab(new QWidget, "Volumes");
            layout->addWidget(tabs);
            auto* table = new QTableWidget(5, 3, &window);
            table->setObjectName("GridUsers");
            table->setColumnHidden(2, true);
            layout->addWidget(table);
            return std::pair{tabs, table};
        };
        {
            QWidget window;
            auto [tabs, table] = build(window);
            window.resize(640, 480);
            window.show();
            tabs->setCurrentIndex(1);
            table->setColumnWidth(1, 222);
            RememberPlace(&window);
            window.close();
        }
        QWidget window;
        auto [tabs, table] = build(window);
        // The first window is destroyed by now, so the size, the tab and the column width can only
        // come from the stored settings.
        RestorePlace(&window);
        QCOMPARE(window.size(), QSize(640, 480));
        QCOMPARE(tabs->currentIndex(), 1);
        QCOMPARE(table->columnWidth(1), 222);
        // Restoring the column widths must not bring a hidden column into view.
        QVERIFY(table->isColumnHidden(2));

        // A stored size below the minimum never shrinks the window under it.
        WriteSettingText("frmRemoteConsole", "Geometry", "0,0,10,10", kWindowsFile);
        QWidget small;
        build(small);
        RestorePlace(&small);
        // The minimum of 300 by 200 is set in build, which therefore has to run before
        // RestorePlace.
        QCOMPARE(small.size(), QSize(300, 200));
        qunsetenv("NIMBREL_CONFIG_DIR");
    }

    void pictureCellsSpeakTheirStateAndAClickTogglesNothing() {
        QTableWidget table(2, 2);
        ShowChecksAsPictures(&table);
        for (int row = 0; row < 2; ++row) {
            // The item has no text of its own; the words a screen reader gets come from
            // SetCellChecked below.
            table.setItem(row, 0, new QTableWidgetItem);
            table.setItem(row, 1, new QTableWidgetItem(row == 0 ? "CD1" : "CD2"));
        }
        SetCellChecked(table.item(0, 0), true, "Marked");
        SetCellChecked(table.item(1, 0), false, "Not marked");
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&table);
        QVERIFY(iface && iface->tableInterface());
        QAccessibleInterface* marked = iface->tableInterface()->cellAt(0, 0);
        QAccessibleInterface* unmarked = iface->tableInterface()->cellAt(1, 0);
        QVERIFY(marked && unmarked);
        QVERIFY(marked->state().checkable);
        QVERIFY(marked->state().checked);
        QVERIFY(!unmarked->state().checked);
        QCOMPARE(marked->text(QAccessible::Name), QString("Marked"));

        // This rectangle is in viewport coordinates, so the click below goes to the viewport; sent
        // to the table it would be shifted by the headers.
        const QRect cell = table.visualItemRect(table.item(1, 0));
        // Where a check box would be drawn: the cell's left end.
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 8, cell.center().y()));
        // The cell began unchecked, so a check box that still reacted to the mouse would now be
        // checked.
        QCOMPARE(table.item(1, 0)->checkState(), Qt::Unchecked);
    }
};

// The generated moc code is included after the class, because Q_OBJECT stands in a source file and
// not in a header.
QTEST_MAIN(ListToolsTest)
#include "list_tools_test.moc"
