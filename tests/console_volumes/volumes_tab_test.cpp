// frmRemoteConsole's volumes tab against a server of the default scenario in
// this process: the lists, the operations and the windows they open, while
// the simulator changes under them.
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QRegularExpression>

#include <algorithm>
#include <functional>

#include "common/qt/list_tools.h"
#include "common/settings.h"
#include "common/texts.h"
#include "common/trace.h"
#include "console/console_grid.h"
#include "console/console_state.h"
#include "console/remote_console_form.h"
#include "console/rename_volume_form.h"
#include "console/volume_columns.h"
#include "console/volumes_users_form.h"
#include "console/volumes/diagnostics_lists.h"
#include "console/volumes/jukebox_diag_form.h"
#include "console/volumes/jukebox_rows.h"
#include "console/volumes/mirroring_progress_form.h"
#include "console/volumes/mirrorplex_form.h"
#include "console/volumes/mirrorplex_tracker.h"
#include "console/volumes/scan_shelves_form.h"
#include "console/volumes/scan_tracker.h"
#include "netmgt/channel.h"
#include "netmgt/dialog_screens.h"
#include "netmgt/jukebox_scan.h"
#include "netmgt/mirror_requests.h"
#include "netmgt/volume_requests.h"
#include "tests/console_volumes/engine_fixture.h"
#include "tests/console_volumes/volume_texts.h"
#include "tests/ipsetter/qt_scripted_ui.h"

using namespace nimbrel;
using namespace nimbrel::console;

namespace {

// Hands an action to a modal dialog that is not open yet. It has to be called before the click
// that opens the dialog, because that click only returns once the dialog has closed. The timer
// fires inside the dialog's own event loop and runs act there, so act must bring the dialog to an
// end, by reject() or by the button that finishes it. Until a T is the active modal widget the
// timer just keeps polling.
template <typename T>
void WhenModal(std::function<void(T*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    // act is captured by value because WhenModal() has returned long before the timer fires. What
    // act itself captures by reference must still live then, which holds for locals of the test
    // that opens the dialog.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Stopped before act runs: act may open a box or a loop of its own, in which a running
            // timer would fire again and call act a second time. The timer is deleted later, not
            // here, since this code runs inside its own signal.
            timer->stop();
            timer->deleteLater();
            act(d);
        }
    });
    timer->start();
}

// The two-second waits of the dialog loop move the simulator's clock.
struct SteppedDialogClock : DialogClock {
    explicit SteppedDialogClock(sim::ManualClock& c) : clock(c) {}
    // Turns a wait into simulated time at once: Wait(2) advances the simulator by 2000 ms and
    // returns without sleeping, so a loop that polls the server until a disc is mounted ends
    // immediately in real time.
    void Wait(int s) override {
        clock.Advance(s * 1000);
        seconds += s;
    }
    // Starts at 0 for each clock and grows by the waits alone, so time limits measured with it
    // depend on the number of waits and not on the hour at which the test runs.
    int SecondsSinceMidnight() override { return seconds; }
    // The in-process server's clock, borrowed: the dialog's waits and the server's jobs have to
    // move on the same time.
    sim::ManualClock& clock;
    int seconds = 0;
};

// Data rows count from 1, as row 0 is the header. That leaves 0 free to mean "no such row", which
// is why callers test for a result above 0. With equal texts the topmost row wins.
int RowWithText(ConsoleGrid& grid, int column, const std::string& text) {
    for (int row = 1; row < grid.Rows(); ++row)
        if (grid.Text(row, column) == text) return row;
    return 0;
}

// The 1 + steps over the mark column in front of the data. Look a row up again after an operation
// that refills or sorts the grid, since the numbers shift: after OLDREF is dismounted, the rows
// below it move up by one.
int RowNamed(ConsoleGrid& grid, const std::string& name) { return RowWithText(grid, 1 + kVolumeColumnName, name); }

// The English words left in a cell: runs of two or more Latin letters, but
// for the acronyms of the hardware and the hexadecimal codes of the drives.
QStringList EnglishWordsIn(const std::string& cell) {
    // Anchored at both ends, so only a whole token is let through: "SCSI" and "COM1" pass, while
    // "SCSIx" or a lower-case "id" still counts as an English word.
    static const QRegularExpression acronym("^(SCSI|ID|LUN|COM[0-9]*)$");
    // Everything but ASCII letters and digits separates tokens, Japanese characters included, so
    // "060 070、" gives 060 and 070.
    static const QRegularExpression token("[0-9A-Za-z]+");
    // The lookahead asks for at least one digit. "060" or "0A7" is taken as a code, but a word
    // that happens to use only the letters A to F, such as "FACE", is still reported.
    static const QRegularExpression hexCode("^(?=.*[0-9])[0-9A-F]+$");
    static const QRegularExpression word("[A-Za-z]{2,}");
    QStringList words;
    for (const auto& m : token.globalMatch(QString::fromStdString(cell))) {
        const QString t = m.captured();
        if (acronym.match(t).hasMatch() || hexCode.match(t).hasMatch()) continue;
        // A single letter is no word, so the state in "6: マスタ (P)" passes. A token such as
        // "Drive2" is reported: it is no hexadecimal code, and "Drive" is a run of letters.
        if (t.contains(word)) words << t;
    }
    return words;
}

}  // namespace

// Qt Test runs each private slot as a test, with init() before it and cleanup() after it, once per
// row where a slot of the same name ending in _data supplies rows. The helpers stand in the plain
// private section so that they are not run as tests. Each test gets a fresh server, form and
// scripted UI; what they share beyond that are the program's globals, which init() resets.
class VolumesTabTest : public QObject {
    Q_OBJECT

private:
    // Declared in the order server, ui, form, so that the implicit destruction runs the other way
    // round and the form goes while the other two still exist, the same order as in cleanup().
    std::unique_ptr<testing::AuroraInProcess> server;
    std::unique_ptr<testing::QtScriptedUi> ui;
    std::unique_ptr<RemoteConsoleForm> form;

    // Brings a test to the point where the volumes tab is filled. The text bank, settings and
    // other globals must be set before this call. A failing QVERIFY in here returns from this
    // helper only, not from the test that called it. Tests that need a job running before the form
    // first looks at the server do these steps by hand instead.
    void Open(const char* name = "AURORA", const std::string& scenarioFile = {}) {
        server = std::make_unique<testing::AuroraInProcess>(name, scenarioFile);
        form = std::make_unique<RemoteConsoleForm>();
        server->Open();
        QVERIFY(server->opened);
        QVERIFY(form->RemoteConsoleFillServerInfo() != 0);
        // Showing the tab fills the stale lists.
        form->tabRemoteConsole->setCurrentIndex(RemoteConsoleForm::kTabVolumes);
    }
    ConsoleGrid& Volumes() { return *form->GridVolumes; }
    std::string Description(int row) { return Volumes().Text(row, 1 + kVolumeColumnDescription); }

private slots:
    // The bank offset, the trace, ConsoleIdle and ScanInProgress are global to the process, so a
    // test that stopped half way through an operation would otherwise hand its state to the next
    // one. Offset 0 is the English bank; tests of the Japanese one set their offset before Open().
    void init() {
        testing::InstallVolumeTexts();
        SetTextBankOffsetForTests(0);
        ResetTraceForTests();
        ConsoleIdle = true;
        ScanInProgress = false;
        ui = std::make_unique<testing::QtScriptedUi>();
    }
    void cleanup() {
        // A box that the test did not plan for fails it here, even when its own checks passed.
        // front() is guarded because the message argument may be evaluated although the condition
        // holds, and front() of an empty list is undefined.
        QVERIFY2(ui->Unexpected().empty(), ui->Unexpected().empty() ? "" : ui->Unexpected().front().c_str());
        // The form goes first, so that whatever its destructor still does finds the scripted boxes
        // and the server in place.
        form.reset();
        ui.reset();
        server.reset();
        // A clock installed by a test is a local of that test, so the global pointer must not be
        // carried into the next one.
        SetDialogClock(nullptr);
        // Deletes now what was only marked by deleteLater(), such as the timers of WhenModal().
        // The null receiver means the deferred deletions of every object.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void rowsForEachKindOfVolumeAndTheJukeboxes() {
        Open();
        // Rows() includes the header, so 13 volumes make 14 rows; hence the - 1 in the counts of
        // this class.
        QCOMPARE(Volumes().Rows() - 1, 13);  // LEGACY is not mounted
        // The number in front of a description is the volume's number on the server, which other
        // tests use in their requests: REFLIB is 4 and ARCHIVE1 is 8. The blank at the end of some
        // descriptions belongs to the text and is compared too.
        struct Case { const char* name; const char* type; const char* description; bool markable; } cases[] = {
            {"SYS", "DOS", "C:\\NIMBREL\\SYS", false},
            {"ALLDISCS", "Virtual", "Virtual Volume", false},
            {"REFLIB", "CD-ROM", "4: as Master ", true},
            {"REFLIB2", "CD-ROM", "5: as Slave To 4: ", true},
            {"MANUALS", "CD-ROM", "6: as Master (P)", true},
            {"ATLAS", "CD-ROM", "3: as Mirrorplex Volume ", true},
            {"ARCHIVE1", "WORM", "8: Jukebox 1 Shelf 1 ", true},
            {"PHOTOS", "OPTICAL", "10: Jukebox 2 Shelf 1 ", true},
        };
        for (const auto& c : cases) {
            const int row = RowNamed(Volumes(), c.name);
            QVERIFY2(row > 0, c.name);
            QCOMPARE(QString::fromStdString(Volumes().Text(row, 1)), QString(c.type));
            QCOMPARE(QString::fromStdString(Description(row)), QString(c.description));
            // The picture is the mark box in the first column. A row without one, here the DOS and
            // the virtual volume, cannot be chosen for an operation by marking it.
            QCOMPARE(Volumes().HasPicture(row), c.markable);
        }
        ConsoleGrid& jukeboxes = *form->GridJukeboxes;
        // isVisible() would also demand that the form itself is on screen. isVisibleTo() asks only
        // whether the grid is hidden within the form.
        QVERIFY(jukeboxes.isVisibleTo(form.get()));
        QCOMPARE(jukeboxes.Rows() - 1, 2);
        QCOMPARE(QString::fromStdString(jukeboxes.Text(1, 2)), QString("KESTREL-DC-600"));
        QCOMPARE(QString::fromStdString(jukeboxes.Text(1, 3)),
                 QString("100 Shelves, 2 Drives=060 070, Changer on SCSI board 0, ID 6"));
        QCOMPARE(QString::fromStdString(jukeboxes.Text(2, 5)), QString("400"));
        QVERIFY(Volumes().y() > jukeboxes.y() + jukeboxes.height());
    }

    // The 500 volumes of the scale scenario: the find box narrows and Escape
    // clears it, a header click sorts (marks go with their rows), Copy and
    // Export give the visible rows with the header.
    void aScaleListFiltersSortsCopiesAndExports() {
        // The source directory is a macro holding a string literal, which the compiler joins with
        // the path after it.
        Open("VAULT500", NIMBREL_SOURCE_DIR "/server/scenario/scale-volumes.json");
        ConsoleGrid& grid = Volumes();
        QCOMPARE(grid.Rows() - 1, 500);
        auto* tools = qt::ListTools::Of(&grid);
        QVERIFY(tools);
        const int name = grid.FirstDataColumn() + kVolumeColumnName;
        // Gives the grid's own row numbers, from 1. Qt counts the same rows from 0 without the
        // header, so grid row 250 is asked for as Qt row 249.
        auto visible = [&grid] {
            std::vector<int> rows;
            for (int r = 1; r < grid.Rows(); ++r)
                if (!grid.isRowHidden(r - 1)) rows.push_back(r);
            return rows;
        };
        // The needle is the name in row 250, so that at least one row must stay. It is typed in
        // lower case to show that the filter ignores case.
        const std::string wanted = grid.Text(250, name);
        QTest::keyClicks(tools->FilterBox(), QString::fromStdString(wanted).toLower());
        const std::vector<int> shown = visible();
        // The needle may also occur in other rows, so the exact number is left open: some rows
        // stay, but fewer than the 500.
        QVERIFY(!shown.empty() && shown.size() < 500u);
        QVERIFY(std::find(shown.begin(), shown.end(), 250) != shown.end());
        // Each row that stayed must contain the needle in a column the user can see. A hit in a
        // hidden column alone would look like a row shown for no reason.
        for (int r : shown) {
            bool found = false;
            for (int c = 0; c < grid.columnCount(); ++c)
                found = found || (!grid.isColumnHidden(c) && QString::fromStdString(grid.Text(r, c)).contains(
                                                                 QString::fromStdString(wanted), Qt::CaseInsensitive));
            QVERIFY2(found, grid.Text(r, name).c_str());
        }
        // Copy with nothing selected and Export: the header, then every row shown.
        grid.clearSelection();
        tools->Copy();
        // Empty parts are skipped so that a line break after the last row does not count as one
        // more line.
        const QStringList copied = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
        QCOMPARE(copied.size(), int(shown.size()) + 1);
        QCOMPARE(copied.front().split('\t').size(), 4);  // mark, type, name, path: no hidden column
        QVERIFY(copied.front().contains(QString::fromStdString(LoadText(1581))));
        QTemporaryDir dir;
        const QString file = dir.filePath("volumes.csv");
        QVERIFY(tools->ExportTo(file));
        QFile csv(file);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(csv.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), int(shown.size()) + 1);
        QVERIFY(lines[1 + int(std::find(shown.begin(), shown.end(), 250) - shown.begin())].contains(
            QString::fromStdString(wanted)));
        QTest::keyClick(tools->FilterBox(), Qt::Key_Escape);
        QCOMPARE(int(visible().size()), 500);
        // Two clicks on the name's header: descending; the marked row keeps its mark.
        const int marked = 300;
        // Remembered by name, because after sorting row 300 holds some other volume.
        const std::string markedName = grid.Text(marked, name);
        grid.SetMarked(marked, true);
        // The header's signal is emitted directly, which spares the test the pixel position of the
        // section. The first click sorts upwards, the second turns the order round.
        emit grid.horizontalHeader()->sectionClicked(name);
        emit grid.horizontalHeader()->sectionClicked(name);
        std::vector<std::string> names;
        for (int r = 1; r < grid.Rows(); ++r) names.push_back(grid.Text(r, name));
        // With greater<> this accepts equal neighbours, so a column of identical texts would pass
        // as well. The next check, that the first and last names differ, rules that out.
        QVERIFY(std::is_sorted(names.begin(), names.end(), std::greater<>()));
        QVERIFY(names.front() != names.back());
        // Numbers in a column sort by value: "9" comes before "10".
        const int path = grid.FirstDataColumn() + kVolumeColumnDescription;
        grid.SetText(1, path, "9");
        grid.SetText(2, path, "10");
        grid.SortBy(path, Qt::AscendingOrder);
        // Compared as text, "10" would come before "9", since '1' is less than '9'.
        QVERIFY(RowWithText(grid, path, "9") < RowWithText(grid, path, "10"));
        // This is the third sort since the row was marked. One mark is left and it still belongs
        // to the same volume, so marks were neither lost nor copied on the way.
        QCOMPARE(grid.MarkedCount(), 1);
        QCOMPARE(grid.Text(grid.MarkedRows().front(), name), markedName);
    }

    void aServerWithoutJukeboxesShowsNoJukeboxGrid() {
        Open("BOREAS");
        QVERIFY(!form->GridJukeboxes->isVisibleTo(form.get()));
        QCOMPARE(form->NumOfJukeboxes, std::int16_t(0));
        // With no jukeboxes to list, the volumes grid moves up into the place of the hidden grid.
        QCOMPARE(Volumes().y(), form->GridJukeboxes->y());
        QCOMPARE(Volumes().Text(RowNamed(Volumes(), "CDROM1"), 6), std::string("-1"));
    }

    void usersPopupAndDismountOfAUsedAndAnUnusedVolume() {
        Open();
        // A second session stands for another workstation. It holds volume 4, which is REFLIB, so
        // the dismount is turned down before a question is asked and one OK is all that gets
        // queued.
        const std::uint32_t other = server->aurora->OpenSession("PAT", "127.0.0.9", sim::kSessionNetWare);
        server->aurora->SetVolumesInUse(other, {4});
        Volumes().SetRow(RowNamed(Volumes(), "REFLIB"));
        // An answer has to be queued before the click, because the box is opened and answered
        // within that call.
        ui->QueueAnswer(kAnswerOk);
        form->c3dDismount_Click();
        QCOMPARE(ui->Boxes().back().text, std::string("Cannot dismount volume 'REFLIB' because it is being used."));
        QVERIFY(RowNamed(Volumes(), "REFLIB") > 0);
        // Unused: asked, then gone from the grid and from the server.
        const int rows = Volumes().Rows();
        Volumes().SetRow(RowNamed(Volumes(), "OLDREF"));
        ui->QueueAnswer(kAnswerYes);
        form->c3dDismount_Click();
        QCOMPARE(QString::fromStdString(ui->Boxes().back().text),
                 QString("Dismount volume OLDREF ?\nUsers cannot reach it until it is mounted again."));
        QCOMPARE(ui->Boxes().back().title, std::string("Are You Sure"));
        QCOMPARE(ui->Boxes().back().style, int(kStyleQuestionYesNo));
        QCOMPARE(ui->Boxes().back().defaultAnswer, int(kAnswerNo));  // Enter dismounts nothing
        QCOMPARE(Volumes().Rows(), rows - 1);
        // A dismounted volume stays known to the server, only no longer mounted. After a replace,
        // by contrast, the volume's number is gone altogether.
        QVERIFY(!server->aurora->FindVolume(14)->mounted);
        // The operation takes the console's idle flag while it runs and must give it back, or
        // later operations would find the console busy.
        QVERIFY(ConsoleIdle);
    }

    void aVolumeThatBecomesUsedWhileTheQuestionIsOpenIsKept() {
        Open();
        Volumes().SetRow(RowNamed(Volumes(), "OLDREF"));
        const std::uint32_t other = server->aurora->OpenSession("PAT", "127.0.0.9", sim::kSessionNetWare);
        // Runs while the question is on screen, after the console has found the volume unused.
        // From there on only the server can notice the new user, which is the case this test is
        // about.
        ui->WhileNextBoxIsOpen([&](const testing::Box&) { server->aurora->SetVolumesInUse(other, {14}); });
        // Two boxes are expected: Yes to the question, then OK to the message that the dismount
        // failed.
        ui->QueueAnswer(kAnswerYes);
        ui->QueueAnswer(kAnswerOk);
        form->c3dDismount_Click();
        // The server refused; the read-back check sees the volume still there.
        QCOMPARE(QString::fromStdString(ui->Boxes().back().text),
                 QString("Dismount action failed.\nError code: 100"));
        QVERIFY(RowNamed(Volumes(), "OLDREF") > 0);
        QVERIFY(server->aurora->FindVolume(14)->mounted);
    }

    void usersPopupOfAVolume() {
        Open();
        // REFLIB is used by one of the scenario's other workstations.
        Volumes().SetRow(RowNamed(Volumes(), "REFLIB"));
        // Sends a click on the first volume through the grid's own mouse handling, at the height
        // of that row's centre. The click may move the current row, so REFLIB is made current
        // again afterwards.
        Volumes().HandleMouseUp(Qt::LeftButton, Volumes().visualRect(Volumes().model()->index(0, 1)).center().y());
        Volumes().SetRow(RowNamed(Volumes(), "REFLIB"));
        // Starts at -1 so that a popup that never opened cannot be taken for one with an empty
        // list.
        int users = -1;
        QString title;
        WhenModal<VolumesUsersForm>([&](VolumesUsersForm* popup) {
            users = popup->GridVolmesUsers->Rows() - 1;
            title = popup->windowTitle();
            // Without this the double-click call below would not return, as the popup runs modally
            // inside it.
            popup->reject();
        });
        form->GridVolumes_DblClick();
        QCOMPARE(title, QString("Users of volume 'REFLIB'"));
        QCOMPARE(users, 1);
        // A volume nobody uses only says so.
        Volumes().SetRow(RowNamed(Volumes(), "OLDREF"));
        ui->QueueAnswer(kAnswerOk);
        form->GridVolumes_DblClick();
        QCOMPARE(QString::fromStdString(ui->Boxes().back().text), QString("Volume 'OLDREF' is currently not in use."));
    }

    void replaceTakesTheDiscOutAndLoadsTheNext() {
        Open();
        // The replace waits between the server's screens. This clock makes those waits advance the
        // simulator, so the jukebox gets on with its work while the dialog loop polls.
        SteppedDialogClock clock(server->clock);
        SetDialogClock(&clock);
        // Two marks: one volume at a time.
        Volumes().SetMarked(RowNamed(Volumes(), "ARCHIVE1"), true);
        Volumes().SetMarked(RowNamed(Volumes(), "REFLIB"), true);
        ui->QueueAnswer(kAnswerOk);
        form->c3dReplace_Click();
        QCOMPARE(QString::fromStdString(ui->Boxes().back().text),
                 QString("Please select only one volume at a time for replacing."));
        // The refusal has cleared both marks, so the next click acts on the current row, ARCHIVE1.
        QCOMPARE(Volumes().MarkedCount(), 0);
        // One: asked, then the server's screens to the end.
        Volumes().SetRow(RowNamed(Volumes(), "ARCHIVE1"));
        ui->QueueAnswer(kAnswerYes);  // replace ARCHIVE1?
        ui->QueueAnswer(kAnswerOk);   // insert the new disc
        ui->QueueAnswer(kAnswerOk);   // mounted
        form->c3dReplace_Click();
        // The second click opened three boxes: the question, the request for the new disc and the
        // message that it is mounted. With the earlier refusal there are four in all, so size() -
        // 3 is index 1, the question.
        const testing::Box& question = ui->Boxes()[ui->Boxes().size() - 3];
        QCOMPARE(QString::fromStdString(question.text),
                 QString("Replace volume ARCHIVE1 ?\nThe disc goes back to its shelf and the jukebox loads the next one."));
        QCOMPARE(question.style, int(kStyleQuestionYesNo));
        QCOMPARE(question.defaultAnswer, int(kAnswerNo));
        QCOMPARE(QString::fromStdString(ui->Boxes().back().text), QString("The disc on shelf 1 has been mounted."));
        QVERIFY(!server->aurora->FindVolume(8));
        QVERIFY(ConsoleIdle);
    }

    // Replace acts only on a disc on a jukebox shelf; for any other target
    // the button is grey rather than a click that does nothing.
    void replaceIsOfferedOnlyForADiscOnAShelf_data() {
        // In the rows, an empty "marked" means that no volume is marked. The two rows that have
        // both a mark and a different current row show that the mark decides: the button follows
        // the marked volume.
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("marked");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("disc on a shelf") << "AURORA" << "ARCHIVE1" << "" << true;
        QTest::newRow("CD-ROM in a drive") << "AURORA" << "REFLIB" << "" << false;
        QTest::newRow("drive volume marked, shelf row current") << "AURORA" << "ARCHIVE1" << "REFLIB" << false;
        QTest::newRow("shelf disc marked, drive row current") << "AURORA" << "REFLIB" << "ARCHIVE1" << true;
        QTest::newRow("server without jukeboxes") << "BOREAS" << "CDROM1" << "" << false;
    }
    void replaceIsOfferedOnlyForADiscOnAShelf() {
        // Hides the member of the same name within this function. Open() still sets the member,
        // and the tests' other helpers use that one.
        QFETCH(QString, server);
        QFETCH(QString, current);
        QFETCH(QString, marked);
        QFETCH(bool, enabled);
        // Static so that the characters behind the pointer given to Open() outlive this function:
        // the server object lives on until cleanup().
        static std::string name;
        name = server.toStdString();
        Open(name.c_str());
        if (!marked.isEmpty()) {
            Volumes().SetMarked(RowNamed(Volumes(), marked.toStdString()), true);
            // The test marks through the grid and not through the form's own toggle, so the form's
            // count is set by hand to agree with the one mark.
            form->NumberOfSelectedVolumes = 1;
        }
        Volumes().SetRow(RowNamed(Volumes(), current.toStdString()));
        form->SetVolumeButtonsEnabledMode();
        QCOMPARE(form->c3dReplace->isEnabled(), enabled);
        // Dismount has no such limit and stays available in every one of these cases, which shows
        // that only Replace was greyed and not the whole row of buttons.
        QVERIFY(form->c3dDismount->isEnabled());
    }

    void renameAcceptedAndRefused_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("nameAfter");
        // The typed text is normalised: "newref:x" arrives on the server as NEWREF, in upper case
        // and without the colon and what follows it. An empty message stands for a rename that
        // shows no box.
        QTest::newRow("accepted") << "OLDREF" << "newref:x" << "" << "NEWREF";
        // The name is typed in lower case and still collides with REFLIB, so the comparison comes
        // after the change to upper case.
        QTest::newRow("name of another row") << "OLDREF" << "reflib" << "Volume name 'REFLIB' is already in use."
                                             << "OLDREF";
        QTest::newRow("one letter") << "OLDREF" << "q" << "Volume name must contain more than one character."
                                    << "OLDREF";
        // With nothing typed, no handler waits for the dialog, and with no message no answer is
        // queued. This row therefore expects the click to end by itself and to leave the name
        // alone.
        QTest::newRow("busy count") << "ARCHIVE2" << "" << "" << "ARCHIVE2";
    }
    void renameAcceptedAndRefused() {
        QFETCH(QString, row);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, nameAfter);
        Open();
        const int r = RowNamed(Volumes(), row.toStdString());
        Volumes().SetRow(r);
        // The server is asked by number afterwards, because the name is the very thing that
        // changes.
        const std::int16_t v = static_cast<std::int16_t>(std::stoi(Volumes().Text(r, kVolumeColumnNumber)));
        if (!typed.isEmpty()) {
            WhenModal<RenameVolumeForm>([typed](RenameVolumeForm* d) {
                d->TextRenameVolume->setText(typed);
                d->cmdOK_Click();
            });
        }
        if (!message.isEmpty()) ui->QueueAnswer(kAnswerOk);
        const std::uint32_t eventsBefore = server->aurora->EventCounter();
        form->c3dRename_Click();
        if (!message.isEmpty()) QCOMPARE(QString::fromStdString(ui->Boxes().back().text), message);
        QCOMPARE(QString::fromStdString(server->aurora->FindVolume(static_cast<std::uint16_t>(v))->name), nameAfter);
        if (nameAfter != row) {
            // Read from the same row r: a rename updates the list in place and moves no rows.
            QCOMPARE(Volumes().Text(r, 1 + kVolumeColumnName), nameAfter.toStdString());
            QVERIFY(server->aurora->EventCounter() > eventsBefore);
            // The rename raised the server's event counter. The console takes over the new value
            // at once, so that its own change does not look like someone else's at the next
            // automatic refresh and refill the list.
            QCOMPARE(form->LastEventCount, static_cast<std::int32_t>(server->aurora->EventCounter()));
        }
    }

    void theListFollowsTheEventCounter() {
        Open();
        const int rows = Volumes().Rows();
        // Another workstation dismounts a volume: the event counter moves.
        std::int16_t busy = 0;
        // Sent straight to the server, past the form, so the form can learn of it only through the
        // counter. Volume 14 is OLDREF.
        NetMgtDismountVolume(1, 14, 0, busy);
        // Makes the refresh due at once, without ticking through the whole interval.
        form->SecondsSinceRefresh = form->ServerRefreshRate;
        form->TabInformationAutoRefresh();
        QCOMPARE(Volumes().Rows(), rows - 1);
        // Nothing changed: no refill, marks stay.
        Volumes().SetMarked(RowNamed(Volumes(), "REFLIB"), true);
        form->NumberOfSelectedVolumes = 1;
        form->SecondsSinceRefresh = form->ServerRefreshRate;
        form->TabInformationAutoRefresh();
        QVERIFY(Volumes().IsMarked(RowNamed(Volumes(), "REFLIB")));
    }

    void mirrorplexFromTheButtonAndOperationsDisabledMeanwhile() {
        Open();
        const int row = RowNamed(Volumes(), "REFLIB");
        Volumes().SetRow(row);
        form->SetVolumeButtonsEnabledMode();
        QVERIFY(form->c3dMirror->isEnabled());
        // The handler presses Start in the dialog that the next line opens. It must be installed
        // first, since the click returns only after the dialog has closed.
        WhenModal<frmMirrorplex>([](frmMirrorplex* d) { d->cmdStartMirrorplex_Click(); });
        form->c3dMirror_Click();
        QVERIFY(form->MirrorplexInProgress);
        QCOMPARE(QString::fromStdString(Description(row)), QString("Mirrorplex Progress"));
        QVERIFY(form->Mirrorplex().ProgressWindow());
        QVERIFY(!form->c3dMirror->isEnabled() && !form->c3dDismount->isEnabled() && !form->c3dRename->isEnabled());
        // While a copy runs, the timer ticks at the pace of the progress poll, here every 5
        // seconds.
        QCOMPARE(form->TimerRemoteConsole->interval(), 5000);
        // The row being copied cannot be marked.
        Volumes().SetRow(row);
        // Puts the cursor into the mark column, the only difference to a plain SetRow(); Qt counts
        // rows from 0, hence row - 1.
        Volumes().setCurrentCell(row - 1, 0);
        form->SignUnsignVolumeItem();
        QVERIFY(!Volumes().IsMarked(row));
        // The copy runs to its end on the timer.
        server->clock.Advance(60000);
        ui->QueueAnswer(kAnswerOk);
        form->ConsoleReady = true;  // as after a load
        // One tick is enough: the simulator is already past the end of the copy, so this poll
        // finds it completed, shows the box and refreshes the row.
        form->TimerRemoteConsole_Timer();
        QVERIFY(!ui->Boxes().empty());
        QCOMPARE(ui->Boxes().back().text, std::string("Mirrorplex process completed."));
        QVERIFY(!form->MirrorplexInProgress);
        // The row is looked up again by name, as the end of the copy may have refilled the list.
        QCOMPARE(QString::fromStdString(Description(RowNamed(Volumes(), "REFLIB"))),
                 QString("4: as Mirrorplex Volume "));
    }

    // The automatic refresh comes every ServerRefreshRate seconds counted in
    // the timer's real interval: 10 s ticks, the Mirrorplex poll's ticks that
    // stay after a copy, and every tick for a rate of 0.
    void automaticRefreshFollowsTheTimersInterval_data() {
        QTest::addColumn<QString>("refreshRate");  // the setting; empty: not set
        QTest::addColumn<int>("mirroringRate");    // 0: no copy first
        QTest::addColumn<int>("intervalMs");
        QTest::addColumn<int>("ticks");
        // In the first three rows the ticks times the interval make the same 180 seconds: 18 x 10
        // s, 36 x 5 s and 180 x 1 s. That is the rate when the setting is absent. A poll rate of
        // 40 s is not used as the interval itself; the timer then ticks every second. A rate of 0
        // is due at each tick.
        QTest::newRow("10 s ticks") << "" << 0 << 10000 << 18;
        QTest::newRow("after a copy polled every 5 s") << "" << 5 << 5000 << 36;
        QTest::newRow("after a copy polled every 40 s") << "" << 40 << 1000 << 180;
        QTest::newRow("rate 0") << "0" << 0 << 10000 << 1;
    }
    void automaticRefreshFollowsTheTimersInterval() {
        QFETCH(QString, refreshRate);
        QFETCH(int, mirroringRate);
        QFETCH(int, intervalMs);
        QFETCH(int, ticks);
        // A directory of its own keeps the settings of the machine out of the test. It is named by
        // the environment before the setting is written and until Open() has returned, so that
        // writing and reading meet in the same place.
        QTemporaryDir config;
        ::setenv("NIMBREL_CONFIG_DIR", config.path().toUtf8().constData(), 1);
        if (!refreshRate.isEmpty()) WriteSettingText("Init", "ServerRefreshRate", refreshRate.toStdString(), "mavren.ini");
        Open();
        ::unsetenv("NIMBREL_CONFIG_DIR");
        form->ConsoleReady = true;  // as after a load
        if (mirroringRate > 0) {
            // Has to be set before the copy starts, because the start is what switches the timer
            // over to the poll's interval.
            form->MirrorProgressRefreshInterval = mirroringRate;
            Volumes().SetRow(RowNamed(Volumes(), "REFLIB"));
            WhenModal<frmMirrorplex>([](frmMirrorplex* d) { d->cmdStartMirrorplex_Click(); });
            form->c3dMirror_Click();
            QVERIFY(form->MirrorplexInProgress);
            server->clock.Advance(60000);
            ui->QueueAnswer(kAnswerOk);  // completed
            // With the 40 s rate the timer ticks every second, so about 40 ticks pass before a
            // poll notices that the copy is done. The limit of 100 leaves room for that and keeps
            // a copy that never ends from hanging the test.
            for (int i = 0; i < 100 && form->MirrorplexInProgress; ++i) form->TimerRemoteConsole_Timer();
            QVERIFY(!form->MirrorplexInProgress);
        }
        // The timer keeps the poll's interval after the copy, which is why the refresh has to
        // count real seconds and not ticks.
        QCOMPARE(form->TimerRemoteConsole->interval(), intervalMs);
        auto connected = [&] { return form->InfoLabel("lblConnectedUsers")->text().toInt(); };
        // The tick that follows refreshes and starts the count anew, so the ticks below are
        // counted from a known zero.
        form->SecondsSinceRefresh = form->ServerRefreshRate;  // due, as at the first tick after a load
        form->TimerRemoteConsole_Timer();
        const int before = connected();
        server->aurora->OpenSession("PAT", "127.0.0.9", sim::kSessionNetWare);
        // One tick fewer than needed: 17 ticks of 10 s are 170 s, and the new session must not
        // show yet. The 18th makes 180 s and refreshes. For a rate of 0 the loop does not run at
        // all, and the very next tick must show the session.
        for (int i = 1; i < ticks; ++i) form->TimerRemoteConsole_Timer();
        QCOMPARE(connected(), before);
        form->TimerRemoteConsole_Timer();
        QCOMPARE(connected(), before + 1);
    }

    void mirrorplexRefusedForLackOfSpace() {
        Open();
        // Leaves 10 free clusters on drive E, too few for the copy. The call's result is checked,
        // as otherwise a refused setting would let the copy start and blur the cause of a failure.
        QVERIFY(server->aurora->SetMirrorFreeClusters('E', 10));
        Volumes().SetRow(RowNamed(Volumes(), "REFLIB"));
        WhenModal<frmMirrorplex>([](frmMirrorplex* d) { d->cmdStartMirrorplex_Click(); });
        ui->QueueAnswer(kAnswerOk);
        form->c3dMirror_Click();
        QCOMPARE(ui->Boxes().back().title, std::string("Cannot Mirrorplex volume REFLIB"));
        // rfind() from position 0 tests for a beginning: the fixed sentence is compared, and
        // whatever follows it in the box is left open.
        QVERIFY(ui->Boxes().back().text.rfind("Not enough free disk space available.", 0) == 0);
        QVERIFY(!form->MirrorplexInProgress);
        QVERIFY(!form->Mirrorplex().ProgressWindow());
    }

    // The protocol file closed under the console (every request answers 66):
    // the Mirrorplex dialog still opens, and Start shows the refusal with its
    // code instead of a button that does nothing.
    void mirrorplexWithTheProtocolFileClosedShowsTheRefusal() {
        Open();
        Volumes().SetRow(RowNamed(Volumes(), "REFLIB"));
        form->SetVolumeButtonsEnabledMode();
        std::int16_t index = 1;
        // Closed only now, after the lists and buttons have been filled with working requests, so
        // that the dialog is the first to meet the refusal.
        NetMgt_ServerProtocolDisable(index);
        int letters = -1;
        WhenModal<frmMirrorplex>([&letters](frmMirrorplex* d) {
            // The list of drive letters comes from the server, so it is empty here. The start
            // value -1 tells an empty list from a dialog that never opened.
            letters = d->findChild<QComboBox*>("cmbDriveLetters")->count();
            d->cmdStartMirrorplex_Click();
        });
        ui->QueueAnswer(kAnswerOk);
        form->c3dMirror_Click();
        QCOMPARE(letters, 0);
        // Opening the dialog must stay silent although its request was refused as well; the single
        // box is the one that Start shows.
        QCOMPARE(ui->Boxes().size(), std::size_t(1));
        QCOMPARE(ui->Boxes().back().title, std::string("Cannot Mirrorplex volume REFLIB"));
        QCOMPARE(ui->Boxes().back().text, LoadText(1610, {{"|1", "66"}}));
        QVERIFY(!form->MirrorplexInProgress);
    }

    // A progress that cannot be read ends the Mirrorplex with text 1624,
    // whether the transfer fails or the request answers a refusal.
    void aCopyRunningAtLoadIsPickedUpAndSurvivesAServerKilledMidCopy_data() {
        QTest::addColumn<bool>("protocolFileClosed");
        QTest::newRow("server gone: the transfer fails") << false;
        QTest::newRow("protocol file closed: the request answers 66") << true;
    }
    void aCopyRunningAtLoadIsPickedUpAndSurvivesAServerKilledMidCopy() {
        QFETCH(bool, protocolFileClosed);
        // Built by hand and not with Open(), because the copy has to be under way before the form
        // asks the server for the first time.
        server = std::make_unique<testing::AuroraInProcess>();
        QCOMPARE(NetMgtMirrorVolume(1, 4, kMirrorStart), std::int16_t(0));
        server->clock.Advance(30000);
        form = std::make_unique<RemoteConsoleForm>();
        server->Open();
        QVERIFY(form->RemoteConsoleFillServerInfo() != 0);
        form->RemoteConsoleFillVolumesList();
        QVERIFY(form->MirrorplexInProgress);
        QVERIFY(form->Mirrorplex().ProgressWindow());
        // The copy of volume 4 takes 60 seconds of simulated time, and 30 have passed, so the
        // window starts at 50 and not at 0.
        QCOMPARE(form->Mirrorplex().ProgressWindow()->Percent(), 50);
        QVERIFY(!form->c3dMirror->isEnabled());
        if (protocolFileClosed) {
            std::int16_t index = 1;
            NetMgt_ServerProtocolDisable(index);
        } else {
            // From here on transfers to the server fail, as if it had been killed, while the other
            // branch leaves the connection up and has the request refused.
            server->aurora->SetFaults(sim::Faults{false, false, true, 0});
        }
        ui->QueueAnswer(kAnswerOk);
        form->DisplayMirrorplexProgressBar();
        // One box and no more: the failure also has to end the polling, or each further tick would
        // report it again.
        QCOMPARE(ui->Boxes().size(), std::size_t(1));
        QCOMPARE(ui->Boxes().back().text, std::string("Cannot receive Mirrorplex progress information."));
        QVERIFY(!form->MirrorplexInProgress);
        // The way out after an error must leave as many traced calls as it entered; a depth other
        // than 0 would show a forgotten one.
        QCOMPARE(TraceDepth(), std::int16_t(0));
    }

    void mountAnswersTheDialogScreenAndAddsTheVolume() {
        Open();
        SteppedDialogClock clock(server->clock);
        SetDialogClock(&clock);
        const int rows = Volumes().Rows();
        // The mount goes to the jukebox whose row is current, here jukebox 1.
        form->GridJukeboxes->SetRow(1);
        ui->QueueAnswer(kAnswerOk);  // insert the disc
        ui->QueueAnswer(kAnswerOk);  // mounted
        form->c3dMount_Click();
        QCOMPARE(ui->Boxes().size(), std::size_t(2));
        // Shelves 1 and 2 of this jukebox hold ARCHIVE1 and ARCHIVE2, so the new disc goes to
        // shelf 3.
        QCOMPARE(ui->Boxes()[1].text, std::string("The disc on shelf 3 has been mounted."));
        QCOMPARE(Volumes().Rows(), rows + 1);
        QVERIFY(RowNamed(Volumes(), "NEWDISC1") > 0);
        // Both the flag and the button must come back, or a second mount would be impossible until
        // the form is opened again.
        QVERIFY(!form->MountInProgress);
        QVERIFY(form->c3dMount->isEnabled());
    }

    // A mount the server refuses (the jukebox is busy with a scan another
    // console started) is titled in the bank's words; nothing is added.
    void aRefusedMountIsTitledInTheBanksWords_data() {
        QTest::addColumn<int>("bank");
        QTest::addColumn<QString>("title");
        QTest::newRow("English") << 0 << "Cannot mount disc";
        QTest::newRow("Japanese") << kJapaneseBankOffset << "ディスクをマウントできません";
    }
    void aRefusedMountIsTitledInTheBanksWords() {
        QFETCH(int, bank);
        QFETCH(QString, title);
        SetTextBankOffsetForTests(bank);
        Open();
        const int rows = Volumes().Rows();
        form->GridJukeboxes->SetRow(1);
        // Sent directly to the server, as another console would do it, so this form knows nothing
        // of the scan and offers the mount as usual. No stepped clock is installed: the refusal
        // comes before there is anything to wait for.
        QCOMPARE(NetMgtScanShelves(1, 1, 1, 100), std::int16_t(0));
        ui->QueueAnswer(kAnswerOk);
        form->c3dMount_Click();
        QCOMPARE(ui->Boxes().size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(ui->Boxes().back().title), title);
        // The server's code 8 is put in place of |1 in text 1851. LoadText() reads from the bank
        // chosen above, so the expected text is in the same language as the box.
        QCOMPARE(QString::fromStdString(ui->Boxes().back().text), QString::fromStdString(LoadText(1851, {{"|1", "8"}})));
        if (bank == kJapaneseBankOffset) QVERIFY(EnglishWordsIn(ui->Boxes().back().text).isEmpty());
        QCOMPARE(Volumes().Rows(), rows);
        QVERIFY(!form->MountInProgress);
    }

    // ---- The Japanese bank: the words are the bank's, the decisions the state's ----

    void theJapaneseBankLeavesNoEnglishWordInDescriptionsAndConfigurations() {
        SetTextBankOffsetForTests(kJapaneseBankOffset);
        Open();
        QCOMPARE(Volumes().Rows() - 1, 13);
        for (int row = 1; row < Volumes().Rows(); ++row) {
            const std::string name = Volumes().Text(row, 1 + kVolumeColumnName);
            // The kind is taken from the row's state and not from its words, which is what lets
            // this check work in either bank.
            if (RowKind(Volumes(), row) == VolumeKind::Dos) continue;  // the server's path
            QVERIFY2(EnglishWordsIn(Description(row)).isEmpty(), (name + ": " + Description(row)).c_str());
            const std::string type = Volumes().Text(row, 1 + kVolumeColumnType);
            // These two type names are words and have to be translated. CD-ROM and WORM are names
            // of media and may stay.
            QVERIFY2(type != "Virtual" && type != "OPTICAL", (name + ": " + type).c_str());
        }
        // The master's number stands in the middle of the Japanese phrase but at the end of the
        // English one, "5: as Slave To 4: ". The bank therefore has to hold the whole phrase with
        // places for the numbers, not a word to put in front.
        QCOMPARE(QString::fromStdString(Description(RowNamed(Volumes(), "REFLIB2"))), QString("5: マスタ 4: のスレーブ "));
        QCOMPARE(QString::fromStdString(Description(RowNamed(Volumes(), "ARCHIVE1"))),
                 QString("8: ジュークボックス 1 棚 1 "));
        QCOMPARE(QString::fromStdString(Description(RowNamed(Volumes(), "MANUALS"))), QString("6: マスタ (P)"));
        QCOMPARE(QString::fromStdString(Volumes().Text(RowNamed(Volumes(), "ALLDISCS"), 1)), QString("仮想"));
        // A SCSI changer and a serial one; the model is the server's.
        ConsoleGrid& jukeboxes = *form->GridJukeboxes;
        QCOMPARE(jukeboxes.Rows() - 1, 2);
        for (int row = 1; row < jukeboxes.Rows(); ++row)
            QVERIFY2(EnglishWordsIn(jukeboxes.Text(row, 3)).isEmpty(), jukeboxes.Text(row, 3).c_str());
        QCOMPARE(QString::fromStdString(jukeboxes.Text(1, 3)),
                 QString("棚 100、ドライブ 2 台=060 070、チェンジャ: SCSI ボード 0、ID 6"));
        QCOMPARE(QString::fromStdString(jukeboxes.Text(1, 2)), QString("KESTREL-DC-600"));
    }

    // The English bank's words are exactly those nimbrel and the exporter print.
    void theEnglishBankSpeaksAsTheCommandLine() {
        const VolumeWords bank = BankVolumeWords();
        const VolumeWords& english = EnglishVolumeWords();
        // Goes through pointers to members so that one loop compares each pair of texts. A text
        // added to one of these structs is only checked once it is added to its list here.
        for (auto field : {&VolumeWords::virtualVolume, &VolumeWords::copying, &VolumeWords::held,
                           &VolumeWords::onShelf, &VolumeWords::master, &VolumeWords::slave,
                           &VolumeWords::virtualType, &VolumeWords::opticalType})
            QCOMPARE(QString::fromStdString(bank.*field), QString::fromStdString(english.*field));
        const JukeboxWords jukebox = BankJukeboxWords();
        const JukeboxWords& jukeboxEnglish = EnglishJukeboxWords();
        for (auto field : {&JukeboxWords::oneDrive, &JukeboxWords::drives, &JukeboxWords::onBoard,
                           &JukeboxWords::serialId, &JukeboxWords::comPort, &JukeboxWords::lunOnScsi,
                           &JukeboxWords::onScsi})
            QCOMPARE(QString::fromStdString(jukebox.*field), QString::fromStdString(jukeboxEnglish.*field));
        const SwapTestRefusalWords refusal = BankSwapTestRefusalWords();
        const SwapTestRefusalWords& refusalEnglish = EnglishSwapTestRefusalWords();
        for (auto field : {&SwapTestRefusalWords::title, &SwapTestRefusalWords::jukeboxError,
                           &SwapTestRefusalWords::mountError, &SwapTestRefusalWords::usersConnected,
                           &SwapTestRefusalWords::notStarted})
            QCOMPARE(QString::fromStdString(refusal.*field), QString::fromStdString(refusalEnglish.*field));
        QCOMPARE(QString::fromStdString(BankDriveItemWords()), QString(kEnglishDriveItem));
    }

    // The row being copied (started here, or already running when the console
    // looked) can be marked neither by Space nor by a click in its mark
    // column, and holds Dismount, Replace, Rename and Mirrorplex; other rows
    // stay free. In both banks.
    void aRowBeingCopiedCannotBeMarkedAndHoldsItsOperations_data() {
        QTest::addColumn<int>("bank");
        QTest::addColumn<bool>("pickedUp");
        QTest::newRow("English, started here") << 0 << false;
        QTest::newRow("English, running at load") << 0 << true;
        QTest::newRow("Japanese, started here") << kJapaneseBankOffset << false;
        QTest::newRow("Japanese, running at load") << kJapaneseBankOffset << true;
    }
    void aRowBeingCopiedCannotBeMarkedAndHoldsItsOperations() {
        QFETCH(int, bank);
        QFETCH(bool, pickedUp);
        SetTextBankOffsetForTests(bank);
        // Two ways into the same state. Here the copy is started on the server before the form
        // exists, and the form has to find it when the tab fills its lists; in the other branch
        // the user starts it from the dialog.
        if (pickedUp) {
            server = std::make_unique<testing::AuroraInProcess>();
            QCOMPARE(NetMgtMirrorVolume(1, 4, kMirrorStart), std::int16_t(0));
            form = std::make_unique<RemoteConsoleForm>();
            server->Open();
            QVERIFY(form->RemoteConsoleFillServerInfo() != 0);
            form->tabRemoteConsole->setCurrentIndex(RemoteConsoleForm::kTabVolumes);
        } else {
            Open();
            Volumes().SetRow(RowNamed(Volumes(), "REFLIB"));
            WhenModal<frmMirrorplex>([](frmMirrorplex* d) { d->cmdStartMirrorplex_Click(); });
            form->c3dMirror_Click();
        }
        QVERIFY(form->MirrorplexInProgress);
        const int row = RowNamed(Volumes(), "REFLIB");
        // The row carries the bank's progress text whichever way the copy began, so a copy found
        // at load looks no different from one started here.
        QCOMPARE(Description(row), LoadText(1761));
        // Marked by Space, the grid's own toggle, then a click in the mark column.
        Volumes().SetRow(row);
        form->GridVolumes_KeyUp(Qt::Key_Space);
        QVERIFY(!Volumes().IsMarked(row));
        Volumes().setCurrentCell(row - 1, 0);
        form->SignUnsignVolumeItem();
        QVERIFY(!Volumes().IsMarked(row));
        // The form's count has to agree with the marks. A refused mark that was still counted
        // would send the next operation looking for marked rows that do not exist.
        QCOMPARE(form->NumberOfSelectedVolumes, std::int16_t(0));
        QVERIFY(!form->c3dDismount->isEnabled() && !form->c3dReplace->isEnabled() && !form->c3dRename->isEnabled() &&
                !form->c3dMirror->isEnabled());
        // Another disc is not held by the copy.
        const int other = RowNamed(Volumes(), "ARCHIVE1");
        Volumes().SetRow(other);
        Volumes().setCurrentCell(other - 1, 0);
        form->SignUnsignVolumeItem();
        QVERIFY(Volumes().IsMarked(other));
        // The marked row is now the target, and it is not being copied, so the hold applies to the
        // row and not to the whole list.
        QVERIFY(form->c3dDismount->isEnabled() && form->c3dReplace->isEnabled());
        QVERIFY(!form->c3dMirror->isEnabled());  // one copy at a time
        // The copy ends: the row is free again and reads as a held copy.
        server->clock.Advance(60000);
        ui->QueueAnswer(kAnswerOk);  // completed
        form->DisplayMirrorplexProgressBar();
        QVERIFY(!form->MirrorplexInProgress);
        // The kind is compared, not the words, so one line serves both banks. RowKind() may have
        // no answer, hence the optional on the expected side.
        QCOMPARE(RowKind(Volumes(), RowNamed(Volumes(), "REFLIB")), std::optional(VolumeKind::Held));
    }

    // Mirrorplex is offered for a master or a disc, never for a slave or a
    // copy held in the Mirrorplex, whatever words the bank gives them.
    void mirrorplexIsOfferedOnlyForAVolumeThatCanBeCopied_data() {
        QTest::addColumn<int>("bank");
        QTest::addColumn<QString>("volume");
        QTest::addColumn<bool>("enabled");
        // Each case runs in both banks with the same expectation. Code that recognised a slave or
        // a held copy by its English description would pass the first half and fail the second.
        for (int bank : {0, kJapaneseBankOffset}) {
            const char* b = bank ? "Japanese" : "English";
            QTest::addRow("%s, master", b) << bank << "REFLIB" << true;
            QTest::addRow("%s, master with a state", b) << bank << "MANUALS" << true;
            QTest::addRow("%s, disc on a shelf", b) << bank << "ARCHIVE1" << true;
            QTest::addRow("%s, slave", b) << bank << "REFLIB2" << false;
            QTest::addRow("%s, held copy", b) << bank << "ATLAS" << false;
            QTest::addRow("%s, virtual", b) << bank << "ALLDISCS" << false;
        }
    }
    void mirrorplexIsOfferedOnlyForAVolumeThatCanBeCopied() {
        QFETCH(int, bank);
        QFETCH(QString, volume);
        QFETCH(bool, enabled);
        SetTextBankOffsetForTests(bank);
        Open();
        // A master current first, so that a grey button is this row's doing.
        Volumes().SetRow(RowNamed(Volumes(), "REFLIB"));
        form->SetVolumeButtonsEnabledMode();
        QVERIFY(form->c3dMirror->isEnabled());
        Volumes().SetRow(RowNamed(Volumes(), volume.toStdString()));
        form->SetVolumeButtonsEnabledMode();
        QCOMPARE(form->c3dMirror->isEnabled(), enabled);
    }

    // The diagnostics list the discs on this jukebox's shelves, in both banks
    // (the rows of the other jukebox never).
    void theDiagnosticsListTheDiscsOfTheirJukebox_data() {
        QTest::addColumn<int>("bank");
        QTest::addColumn<int>("jukebox");
        QTest::addColumn<QStringList>("shelves");
        for (int bank : {0, kJapaneseBankOffset}) {
            const char* b = bank ? "Japanese" : "English";
            // Each entry is the shelf number, a bracket, two blanks and the volume's name. Shelf 1
            // occurs in both jukeboxes with different discs, so a list that mixed the jukeboxes
            // would show at once.
            QTest::addRow("%s, jukebox 1", b) << bank << 1 << QStringList{"1)  ARCHIVE1", "2)  ARCHIVE2"};
            QTest::addRow("%s, jukebox 2", b) << bank << 2 << QStringList{"1)  PHOTOS", "3)  PATENTS"};
        }
    }
    void theDiagnosticsListTheDiscsOfTheirJukebox() {
        QFETCH(int, bank);
        QFETCH(int, jukebox);
        QFETCH(QStringList, shelves);
        SetTextBankOffsetForTests(bank);
        Open();
        form->GridJukeboxes->SetRow(jukebox);
        QStringList listed;
        WhenModal<frmJbDiag>([&listed](frmJbDiag* d) {
            auto* list = d->findChild<QComboBox*>("cmbMountShelf");
            // A dialog without this box leaves the list empty, and the comparison below then
            // reports it; the check of the pointer keeps the test from crashing there.
            for (int i = 0; list && i < list->count(); ++i) listed << list->itemText(i);
            d->reject();
        });
        form->c3dDiagnostics_Click();
        QCOMPARE(listed, shelves);
    }

    // The diagnostics window speaks the bank's words: its captions, its drive
    // items and the box of a swap test the server refuses (busy with a scan,
    // another workstation reading a disc of the jukebox, too few discs); the
    // English bank keeps the English. The drive shown is the jukebox's last.
    void theDiagnosticsAndARefusedSwapTestSpeakTheBanksWords_data() {
        QTest::addColumn<int>("bank");
        QTest::addColumn<int>("jukebox");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("lastDrive");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("reason");
        const QString en = "Cannot start jukebox swap test.";
        const QString ja = "ジュークボックスのディスク交換テストを開始できません。";
        // "cause" tells the handler what to change while the window is open, and "reason" is the
        // text the box must show for it. The drive numbers run on across the jukeboxes: jukebox 1
        // ends with drive 2 and jukebox 2 with drive 6.
        QTest::newRow("English, busy") << 0 << 1 << "busy" << "Drive (2)  on SCSI board 0, id 7, lun 0" << en
                                       << "The jukebox reported an error.";
        QTest::newRow("English, users") << 0 << 1 << "users" << "Drive (2)  on SCSI board 0, id 7, lun 0" << en
                                        << "There are users connected to the server. Please make sure you are the "
                                           "only user connected to the server and retry the operation.";
        QTest::newRow("English, too few discs")
            << 0 << 2 << "discs" << "Drive (6)  on SCSI board 1, id 6, lun 1" << en
            << "The jukebox reported an error while trying to mount a disc.";
        QTest::newRow("Japanese, busy") << kJapaneseBankOffset << 1 << "busy" << "ドライブ (2)  SCSI ボード 0、ID 7、LUN 0"
                                        << ja << "ジュークボックスがエラーを報告しました。";
        QTest::newRow("Japanese, users")
            << kJapaneseBankOffset << 1 << "users" << "ドライブ (2)  SCSI ボード 0、ID 7、LUN 0" << ja
            << "サーバに接続しているユーザがいます。サーバに接続しているユーザが自分だけであることを確認して、操作をやり直してください。";
        QTest::newRow("Japanese, too few discs")
            << kJapaneseBankOffset << 2 << "discs" << "ドライブ (6)  SCSI ボード 1、ID 6、LUN 1" << ja
            << "ディスクのマウント中にジュークボックスがエラーを報告しました。";
    }
    void theDiagnosticsAndARefusedSwapTestSpeakTheBanksWords() {
        QFETCH(int, bank);
        QFETCH(int, jukebox);
        QFETCH(QString, cause);
        QFETCH(QString, lastDrive);
        QFETCH(QString, title);
        QFETCH(QString, reason);
        SetTextBankOffsetForTests(bank);
        Open();
        form->GridJukeboxes->SetRow(jukebox);
        QStringList shown;
        QString mountDrives, dismountDrives;
        // Starts as true so that a handler that never ran fails the check below and does not pass
        // for a test that was refused.
        bool started = true;
        WhenModal<frmJbDiag>([&](frmJbDiag* d) {
            // Collects the title, group boxes, labels, buttons and drive items of the window, to
            // be searched for English words once it has closed.
            shown << d->windowTitle();
            for (auto* box : d->findChildren<QGroupBox*>()) shown << box->title();
            for (auto* label : d->findChildren<QLabel*>()) shown << label->text();
            for (auto* button : d->findChildren<QPushButton*>()) shown << button->text();
            // The drive lists; the shelves list shows the volumes' names.
            auto* mount = d->findChild<QComboBox*>("cmbMountDrive");
            auto* dismount = d->findChild<QComboBox*>("cmbDismountDrive");
            for (auto* list : {mount, dismount})
                for (int i = 0; i < list->count(); ++i) shown << list->itemText(i);
            mountDrives = mount->itemText(mount->count() - 1);
            dismountDrives = dismount->itemText(dismount->count() - 1);
            // The world changes under the open window, as another console or
            // workstation would change it.
            if (cause == "busy") QCOMPARE(NetMgtScanShelves(1, 1, 1, 100), std::int16_t(0));
            // The third cause, "discs", needs no step here: jukebox 2 has only two discs on its
            // shelves, which is too few for the test.
            if (cause == "users") {
                const std::uint32_t other = server->aurora->OpenSession("PAT", "127.0.0.9", sim::kSessionNetWare);
                server->aurora->SetVolumesInUse(other, {8});  // ARCHIVE1, shelf 1 of jukebox 1
            }
            ui->QueueAnswer(kAnswerOk);
            d->cmdStartTest_Click();
            // The window's refresh timer runs while a swap test is being followed, so an idle
            // timer shows that nothing was started. It is read before reject(), while the window
            // is still open.
            started = d->RefreshTimer()->isActive();
            d->reject();
        });
        form->c3dDiagnostics_Click();
        QCOMPARE(mountDrives, lastDrive);
        QCOMPARE(dismountDrives, lastDrive);
        QVERIFY(!started);
        QVERIFY(!ui->Boxes().empty());
        const testing::Box& box = ui->Boxes().back();
        QCOMPARE(QString::fromStdString(box.title), title);
        QCOMPARE(QString::fromStdString(box.text), reason);
        // Only the Japanese bank can be searched this way; in the English one every caption would
        // count as a hit.
        if (bank == kJapaneseBankOffset) {
            shown << title << reason;
            for (const QString& text : shown)
                QVERIFY2(EnglishWordsIn(text.toStdString()).isEmpty(), qPrintable(text));
        }
    }

    void unloadClosesAnOpenScanProgressWindow() {
        Open();
        form->GridJukeboxes->SetRow(1);
        // Starts the scan from its dialog. The clock is not moved afterwards, so the scan is still
        // running when the form is unloaded.
        WhenModal<frmScanJukeboxShelves>([](frmScanJukeboxShelves* d) { d->c3dRescan_Click(); });
        form->c3dScan_Click();
        QVERIFY(ScanInProgress);
        QVERIFY(form->Scan().ProgressWindow());
        form->Unload();
        QVERIFY(!form->Scan().ProgressWindow());
        // ScanInProgress is a global and outlives the form. Left set, it would make the next form
        // believe that a scan is running.
        QVERIFY(!ScanInProgress);
    }
};

// Supplies main() with a QApplication, which the widgets need, and runs the slots of the class.
// The include after it brings in the code that moc generates for Q_OBJECT, necessary here because
// the class is declared in a source file and not in a header.
QTEST_MAIN(VolumesTabTest)
#include "volumes_tab_test.moc"
