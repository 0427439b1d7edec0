// The volumes tab's dialogs offscreen against AURORA of the default scenario
// in this process: the copy, the scan and the swap test move on the
// simulator's clock while the windows are open.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QToolButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

#include "common/texts.h"
#include "common/trace.h"
#include "console/volumes/jukebox_diag_form.h"
#include "console/volumes/mirroring_progress_form.h"
#include "console/volumes/mirrorplex_form.h"
#include "console/volumes/mirrorplex_tracker.h"
#include "console/volumes/scan_progress_form.h"
#include "console/volumes/scan_shelves_form.h"
#include "console/volumes/scan_tracker.h"
#include "netmgt/jukebox_scan.h"
#include "netmgt/mirror_requests.h"
#include "tests/console_volumes/engine_fixture.h"
#include "tests/console_volumes/share_output_file.h"
#include "tests/console_volumes/volume_texts.h"
#include "tests/ipsetter/qt_scripted_ui.h"

using namespace nimbrel;
using namespace nimbrel::console;

namespace {

// The console window as the dialogs see it.
class TestHost : public VolumesHost {
public:
    // Only a reference is kept, so the engine must outlive the host. cleanup() therefore drops the
    // host before the server that owns AURORA.
    explicit TestHost(sim::ServerEngine& engine) : engine_(engine) {}
    std::int16_t ServerIndex() const override { return 1; }
    QWidget* HostWindow() override { return nullptr; }
    // The calls are only counted. Tests expect exactly 1 after a copy has ended or been cancelled,
    // so a missed or doubled refresh shows up.
    void RefreshAfterMirrorplex() override { ++refreshes; }
    // No timer runs behind this. The interval is stored for comparison, and the tests call the
    // trackers' polls themselves. The field starts at 10000, so reading 5000 proves that a tracker
    // set it.
    void SetConsoleTimerInterval(int ms) override { timerMs = ms; }
    void DisableOperationsDuringMirrorplex(bool includingReplace) override {
        disabled = true;
        replaceDisabled = includingReplace;
    }
    // Built anew from the engine at each call, so a dialog sees the volumes as they are at that
    // moment. Unmounted volumes are left out, and a shelf of 0 or less makes the row a Master. The
    // engine counts jukeboxes from 0 and the rows from 1: a volume with jukeboxIndex 0 on shelf 2
    // becomes an OnShelf row of jukebox 1, shelf 2.
    std::vector<VolumeRowState> VolumeRows() override {
        std::vector<VolumeRowState> rows;
        for (const auto& v : engine_.Volumes()) {
            if (!v.mounted) continue;
            rows.push_back({v.name + ":", v.shelf > 0 ? VolumeKind::OnShelf : VolumeKind::Master, v.jukeboxIndex + 1,
                            v.shelf});
        }
        return rows;
    }
    int refreshes = 0;
    int timerMs = 10000;
    bool disabled = false;
    bool replaceDisabled = false;

private:
    sim::ServerEngine& engine_;
};

// Runs `act` on the modal dialog of type T once it is shown.
template <typename T>
void WhenModal(std::function<void(T*)> act) {
    // Call this before the code that opens the dialog, because that code does not return until the
    // dialog closes. The timer keeps ticking in the dialog's own event loop and finds it there. It
    // lives on the heap since this function has returned long before `act` runs.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Stopped before `act`, which may run an event loop of its own; another tick there
            // would find the same dialog and act on it twice. The timer is inside its own signal
            // at this point, hence deleteLater and not delete.
            timer->stop();
            timer->deleteLater();
            act(d);
        }
    });
    timer->start();
}

}  // namespace

// QtTest runs each private slot as a test, with init() before it and cleanup() after it, and once
// per row where a slot of the same name ending in _data supplies rows. Each run gets its own
// server, scripted message boxes and host, so a copy or scan left running by one test cannot make
// the next one's jukebox busy.
class VolumeDialogsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testing::AuroraInProcess> server;
    std::unique_ptr<testing::QtScriptedUi> ui;
    std::unique_ptr<TestHost> host;

    // Starts the copy at the server without the dialog, and 0 means it started. A tracker learns
    // nothing from this: the test must still call Started or PickUp on it. The tests pass volume
    // 4, which is REFLIB.
    std::int16_t StartCopy(std::int16_t volume) { return NetMgtMirrorVolume(1, volume, kMirrorStart); }

private slots:
    void init() {
        // The bank offset and the trace are global to the process. A failed check returns from its
        // test at once and can leave the Japanese bank or a trace depth other than 0 behind, so
        // both are set back before anything loads a text.
        testing::InstallVolumeTexts();
        SetTextBankOffsetForTests(0);
        ResetTraceForTests();
        server = std::make_unique<testing::AuroraInProcess>();
        // A failure here keeps QtTest from running the test itself, so no test works on a server
        // that did not open.
        QVERIFY(server->opened);
        ui = std::make_unique<testing::QtScriptedUi>();
        host = std::make_unique<TestHost>(*server->aurora);
    }
    void cleanup() {
        // A message box that the test did not foresee fails it here, even if every check in its
        // body passed. This is why tests that expect silence need no check of their own. The
        // condition inside the message keeps front() from being called on an empty list.
        QVERIFY2(ui->Unexpected().empty(), ui->Unexpected().empty() ? "" : ui->Unexpected().front().c_str());
        // The host goes before the server because it refers to the engine inside it.
        host.reset();
        ui.reset();
        server.reset();
        // Windows given up with deleteLater are destroyed now. Otherwise they would linger into
        // the next test, where activeModalWidget or a late event could meet them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // ---- Mirrorplex ----

    void mirrorplexDialogChoosesADriveAndCancelPutsItBack() {
        frmMirrorplex dialog;
        dialog.VolumeName = "REFLIB:";
        // VolumeName has to be set before Form_Load, which puts it into the message checked below.
        QVERIFY(dialog.Form_Load());
        auto* letters = dialog.findChild<QComboBox*>("cmbDriveLetters");
        QCOMPARE(letters->count(), 2);
        QCOMPARE(letters->currentText(), QString("E:"));
        // 4000000 clusters of 4 KB, past 32 bits: the drive's own size, the
        // exact count behind it.
        auto* totalBox = dialog.findChild<QLabel*>("lblTotalBytes");
        // 4,000,000 x 4096 = 16,384,000,000 bytes, and divided by 1024 three times that is 15.26,
        // shown as 15.3 GiB. A 32-bit count ends at 4,294,967,295, so a truncated product would
        // show in the tooltip.
        QCOMPARE(totalBox->text(), QString("15.3 GiB"));
        QCOMPARE(totalBox->toolTip(), QString("16,384,000,000"));
        QCOMPARE(dialog.findChild<QLabel*>("lblFreeBytes")->toolTip(), QString("8,192,000,000"));
        QVERIFY(dialog.findChild<QLabel*>("lblMirrorplexMessage")->text().contains("'REFLIB:'"));
        auto* apply = dialog.findChild<QPushButton*>("cmdApply");
        // Nothing has been chosen yet, so there is nothing to apply. The button comes alive only
        // after the change to F below.
        QVERIFY(!apply->isEnabled());

        // setCurrentIndex only moves the box. QComboBox emits `activated` for a user's choice and
        // not for a change made by code, so the handler is called by hand with the same index.
        letters->setCurrentIndex(1);
        dialog.cmbDriveLetters_Click(1);
        QCOMPARE(dialog.CurrentLetter(), std::uint8_t('F'));
        // 12000 x 16 x 512 bytes; the box and its tooltip follow the new drive.
        QCOMPARE(dialog.findChild<QLabel*>("lblFreeBytes")->text(), QString("93.8 MiB"));
        // 12000 x 16 x 512 = 98,304,000 bytes, which is 93.75 MiB and is rounded to 93.8 in the
        // box. The tooltip keeps the exact figure.
        QCOMPARE(dialog.findChild<QLabel*>("lblFreeBytes")->toolTip(), QString("98,304,000"));
        QCOMPARE(totalBox->toolTip(), QString("4,096,000,000"));  // 500000 x 16 x 512
        QVERIFY(apply->isEnabled());
        dialog.cmdCancel_Click();
        // A cancelled dialog must not tell its caller to start a copy. The drive is then read from
        // the server and not from the dialog, as only the server's answer shows which drive the
        // next copy would use.
        QVERIFY(!dialog.StartMirrorplex());
        std::int32_t drive = 0;
        std::uint8_t letter = 0;
        ByteCount total = 0, free = 0;
        NetMgtGetMirrorDrivesLetter(1, drive, letter, total, free);
        QCOMPARE(letter, std::uint8_t('E'));  // put back on the server
    }

    void mirrorplexDialogApplyAndStartKeepTheNewDrive() {
        frmMirrorplex dialog;
        dialog.VolumeName = "REFLIB:";
        QVERIFY(dialog.Form_Load());
        dialog.findChild<QComboBox*>("cmbDriveLetters")->setCurrentIndex(1);
        dialog.cmbDriveLetters_Click(1);
        // Apply disables itself once the choice is taken over. Starting afterwards closes the
        // matter with F kept at the server, the opposite of the cancel path, which goes back to E.
        dialog.cmdApply_Click();
        QVERIFY(!dialog.findChild<QPushButton*>("cmdApply")->isEnabled());
        dialog.cmdStartMirrorplex_Click();
        QVERIFY(dialog.StartMirrorplex());
        std::int32_t drive = 0;
        std::uint8_t letter = 0;
        ByteCount total = 0, free = 0;
        NetMgtGetMirrorDrivesLetter(1, drive, letter, total, free);
        QCOMPARE(letter, std::uint8_t('F'));
    }

    void progressFollowsTheCopyToItsEnd() {
        // The simulated copy of this volume takes 60 seconds of the server's clock: 30 seconds
        // give 50 percent and another 30 finish it.
        QCOMPARE(StartCopy(4), std::int16_t(0));
        MirrorplexTracker tracker(*host);
        tracker.Started(4, "REFLIB:");
        QVERIFY(tracker.MirrorplexInProgress());
        // A copy started from this console also blocks the replace operation. One found running by
        // PickUp leaves replace available.
        QVERIFY(host->disabled && host->replaceDisabled);
        QCOMPARE(host->timerMs, 5000);
        frmMirroringProgress* window = tracker.ProgressWindow();
        QVERIFY(window && window->isVisible() && window->Topmost());
        QCOMPARE(window->windowTitle(), QString("Mirrorplex Progress of Volume REFLIB:"));
        QCOMPARE(window->Percent(), 0);
        server->clock.Advance(30000);
        // The clock alone changes nothing in the window: the percentage moves only when the
        // tracker asks the server. One call with 5 is enough for it to ask.
        tracker.RefreshMirrorProgressAcomulator(5);
        QCOMPARE(window->Percent(), 50);
        server->clock.Advance(30000);
        // The answer must be queued before the poll, because the box opens and is answered inside
        // that call.
        ui->QueueAnswer(kAnswerOk);
        tracker.RefreshMirrorProgressAcomulator(5);
        QCOMPARE(ui->Boxes().back().text, std::string("Mirrorplex process completed."));
        // The end of a copy takes three things together: the tracker's state is cleared, the
        // window is gone and the host is refreshed once.
        QVERIFY(!tracker.MirrorplexInProgress());
        QVERIFY(!tracker.ProgressWindow());
        QCOMPARE(host->refreshes, 1);
    }

    void progressEndsOnFailureOverflowAndAVanishedServer_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("message");
        QTest::newRow("failed elsewhere") << "fail" << "Mirrorplex process failed or aborted from another machine.";
        // A reported 120 is taken as the end of the copy, with the same message as an ordinary
        // finish, so progress does not have to land on exactly 100.
        QTest::newRow("beyond 100") << "overflow" << "Mirrorplex process completed.";
        QTest::newRow("server gone") << "vanish" << "Cannot receive Mirrorplex progress information.";
    }
    void progressEndsOnFailureOverflowAndAVanishedServer() {
        QFETCH(QString, what);
        QFETCH(QString, message);
        QCOMPARE(StartCopy(4), std::int16_t(0));
        MirrorplexTracker tracker(*host);
        tracker.Started(4, "REFLIB:");
        // Ten seconds into a copy of sixty, so each row strikes while it is truly under way and
        // not at its start or end.
        server->clock.Advance(10000);
        if (what == "fail") QVERIFY(server->aurora->FailMirrorCopy());
        if (what == "overflow") QVERIFY(server->aurora->ForceMirrorProgress(120));
        if (what == "vanish") server->aurora->SetFaults(sim::Faults{false, false, true, 0});
        ui->QueueAnswer(kAnswerOk);
        // Polls the server at once, with no elapsed time to pass in as
        // RefreshMirrorProgressAcomulator needs.
        tracker.DisplayMirrorplexProgressBar();
        QCOMPARE(QString::fromStdString(ui->Boxes().back().text), message);
        QVERIFY(!tracker.MirrorplexInProgress());
        QVERIFY(!tracker.ProgressWindow());
        // The depth is back where init() put it, so the error paths leave as many traced routines
        // as they enter.
        QCOMPARE(TraceDepth(), std::int16_t(0));
    }

    void abortAsksFirstAndTheCopyMayFinishMeanwhile() {
        QCOMPARE(StartCopy(4), std::int16_t(0));
        MirrorplexTracker tracker(*host);
        tracker.Started(4, "REFLIB:");
        frmMirroringProgress* window = tracker.ProgressWindow();
        // No: the window is topmost again and the copy goes on.
        ui->WhileNextBoxIsOpen([&](const testing::Box&) { QVERIFY(!window->Topmost()); });
        ui->QueueAnswer(kAnswerNo);
        // The 37 is put into the window only, while the copy at the server still stands at 0. The
        // question thus quotes what the user sees in the window and does not ask the server again.
        window->SetPercent(37);
        window->cmdCancel_Click();
        // No is the default (Enter keeps the copy), and the question says how far it is.
        QCOMPARE(ui->Boxes().back().style, int(kStyleQuestionYesNo));
        QCOMPARE(ui->Boxes().back().defaultAnswer, int(kAnswerNo));
        QCOMPARE(QString::fromStdString(ui->Boxes().back().text),
                 QString("Are you sure you want to abort the Mirrorplex process ?\nThe copy is 37% done and stops there."));
        QVERIFY(window->Topmost());
        // Answering No changes nothing at the server or in the tracker, so the same window can be
        // cancelled again below.
        QVERIFY(tracker.MirrorplexInProgress());
        // Yes, but the copy ends while the question is open: the cancel is refused.
        ui->WhileNextBoxIsOpen([&](const testing::Box&) { server->clock.Advance(70000); });
        // Answers are used in the order the boxes open: Yes for the question, then OK for the
        // refusal. The 70 seconds that pass while the question is open outlast the 60 of the copy,
        // so the cancel reaches a server with nothing left to abort.
        ui->QueueAnswer(kAnswerYes);
        ui->QueueAnswer(kAnswerOk);
        window->cmdCancel_Click();
        QCOMPARE(ui->Boxes().back().text,
                 std::string("Cannot abort the Mirrorplex process.\nError code: 9"));
        // A refused cancel does not end the tracking. The tracker keeps its state so that the next
        // poll can report how the copy really ended.
        QVERIFY(tracker.MirrorplexInProgress());
        // The next poll sees the finished copy.
        ui->QueueAnswer(kAnswerOk);
        // This poll needs its own OK, for the closing message of the finished copy.
        tracker.DisplayMirrorplexProgressBar();
        QVERIFY(!tracker.MirrorplexInProgress());
    }

    void abortYesCancelsTheCopy() {
        QCOMPARE(StartCopy(4), std::int16_t(0));
        MirrorplexTracker tracker(*host);
        tracker.Started(4, "REFLIB:");
        // Only one answer is queued: a successful abort shows no further box, and cleanup() would
        // catch one.
        ui->QueueAnswer(kAnswerYes);
        tracker.ProgressWindow()->cmdCancel_Click();
        QVERIFY(!tracker.MirrorplexInProgress());
        // At the server -1 marks a volume with no copy running, so the abort reached it and did
        // not merely close the window.
        QCOMPARE(server->aurora->FindVolume(4)->copyProgress, std::int16_t(-1));
        QCOMPARE(host->refreshes, 1);
    }

    void aCopyRunningAtLoadIsPickedUp() {
        QCOMPARE(StartCopy(4), std::int16_t(0));
        server->clock.Advance(15000);
        MirrorplexTracker tracker(*host);
        // Even with this longer refresh interval PickUp reads the progress itself: 15 of 60
        // seconds show as 25 percent with no refresh call in between.
        tracker.SetMirrorProgressRefreshInterval(40);
        tracker.PickUp(4, "REFLIB:");
        QVERIFY(tracker.MirrorplexInProgress());
        QVERIFY(host->disabled && !host->replaceDisabled);
        QCOMPARE(host->timerMs, 5000);
        QCOMPARE(tracker.ProgressWindow()->Percent(), 25);
        tracker.PickUp(4, "REFLIB:");  // a refill writes the row again: still one window
        QVERIFY(tracker.ProgressWindow());
        // Closes the window without asking whether to abort; no answer is queued for such a
        // question.
        tracker.CloseForUnload();
        QVERIFY(!tracker.ProgressWindow());
    }

    // ---- Shelves scan ----

    void scanDialogRangeControls() {
        frmScanJukeboxShelves dialog;
        // Both values must be in place before Form_Load, which takes the title from the jukebox
        // number and the upper end of the range from the last shelf.
        dialog.MaxShelfNumber = 100;
        dialog.JukeboxNumber = 1;
        dialog.Form_Load();
        QCOMPARE(dialog.windowTitle(), QString("Scan shelves for Jukebox #1"));
        auto* from = dialog.findChild<QLineEdit*>("txtFrom");
        auto* to = dialog.findChild<QLineEdit*>("txtTo");
        QVERIFY(!from->isEnabled());
        QCOMPARE(to->text(), QString("100"));
        // While the whole jukebox is to be scanned the range cannot be edited. Clearing the box
        // frees both fields and their spin buttons.
        dialog.findChild<QCheckBox*>("chkRescanJukebox")->setChecked(false);
        QVERIFY(from->isEnabled() && dialog.findChild<QWidget*>("spnTo")->isEnabled());
        dialog.spnFrom_SpinDown();
        QCOMPARE(from->text(), QString("1"));  // never below 1
        dialog.spnTo_SpinUp();
        QCOMPARE(to->text(), QString("100"));  // never beyond the shelves
        dialog.spnFrom_SpinUp();
        QCOMPARE(from->text(), QString("2"));
        // Typed text counts as much as the spin buttons: the range handed over is 2 to 10, read
        // from the fields at the click.
        to->setText("10");
        dialog.c3dRescan_Click();
        QVERIFY(dialog.fRescan && !dialog.fRescanWholeJukebox);
        QCOMPARE(dialog.ShelfFrom, std::int16_t(2));
        QCOMPARE(dialog.ShelfTo, std::int16_t(10));
    }

    // A range is sent as typed, without a test of its own: the server's
    // refusal is what the user sees, and no progress window opens.
    void aRangeTheServerRefusesIsSentAndItsAnswerShown_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("backwards") << "20" << "10";
        QTest::newRow("beyond the last shelf") << "1" << "101";
        QTest::newRow("shelf 0") << "0" << "5";
        // Text without a number is sent too and gets the same answer as the other rows.
        QTest::newRow("not a number") << "abc" << "5";
    }
    void aRangeTheServerRefusesIsSentAndItsAnswerShown() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        ScanTracker tracker(*host);
        // Set up first, since the tracker's call below opens the dialog and returns only after it
        // has closed.
        WhenModal<frmScanJukeboxShelves>([from, to](frmScanJukeboxShelves* d) {
            d->findChild<QCheckBox*>("chkRescanJukebox")->setChecked(false);
            d->findChild<QLineEdit*>("txtFrom")->setText(from);
            d->findChild<QLineEdit*>("txtTo")->setText(to);
            d->c3dRescan_Click();
        });
        ui->QueueAnswer(kAnswerOk);
        tracker.ScanShelvesForSingleJukebox(1, 100, "AURORA");
        // Exactly one box: a heading and, on the next line, the server's code 3 in place of |1. A
        // second box would mean that the dialog had complained as well.
        QCOMPARE(ui->Boxes().size(), std::size_t(1));
        QCOMPARE(ui->Boxes().back().text, LoadText(1604) + "\n" + LoadText(1851, {{"|1", "3"}}));  // no such shelf
        QVERIFY(!tracker.ProgressWindow());
        QVERIFY(!tracker.ScanInProgress());
    }

    // Beyond the request's 16 bits: the overflow error, and the dialog stays.
    void aShelfNumberBeyond16BitsKeepsTheDialogOpen() {
        frmScanJukeboxShelves dialog;
        dialog.MaxShelfNumber = 100;
        dialog.JukeboxNumber = 1;
        dialog.Form_Load();
        dialog.findChild<QCheckBox*>("chkRescanJukebox")->setChecked(false);
        // The request carries shelf numbers as signed 16-bit values, which end at 32767. 101 in
        // the test above still fits and is left to the server to refuse, but 40000 cannot be put
        // into the request at all.
        dialog.findChild<QLineEdit*>("txtTo")->setText("40000");
        ui->QueueAnswer(kAnswerOk);
        dialog.c3dRescan_Click();
        // With fRescan still false a caller has nothing to start, so the user can correct the
        // number and try again.
        QVERIFY(!dialog.fRescan);
        QCOMPARE(ui->Boxes().size(), std::size_t(1));
        QVERIFY(ui->Boxes().back().text.find("Overflow") != std::string::npos);
        QCOMPARE(TraceDepth(), std::int16_t(0));
    }

    void scanOfARangeToItsEndPolledByTheTimer() {
        ScanTracker tracker(*host);
        WhenModal<frmScanJukeboxShelves>([](frmScanJukeboxShelves* d) {
            d->findChild<QCheckBox*>("chkRescanJukebox")->setChecked(false);
            d->findChild<QLineEdit*>("txtFrom")->setText("1");
            d->findChild<QLineEdit*>("txtTo")->setText("10");
            d->c3dRescan_Click();
        });
        tracker.ScanShelvesForSingleJukebox(1, 100, "AURORA");
        // Each change of the wait message adds an entry, and an empty optional stands for its
        // removal. A missing second entry would mean that the message stayed up after the start.
        QCOMPARE(ui->WaitTexts().size(), std::size_t(2));  // shown for the start, then closed
        QVERIFY(!ui->WaitTexts().back().has_value());
        frmScanProgress* window = tracker.ProgressWindow();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->windowTitle(), QString("Scan shelves for jukebox #1 on server AURORA"));
        QVERIFY(tracker.ScanInProgress());
        // Five seconds cover half of the ten shelves, so the server already stands at 50 percent
        // while the window still shows 0.
        server->clock.Advance(5000);
        tracker.ScanJukeboxShelvesRefresh(10);
        QCOMPARE(window->Percent(), 0);  // 10 s: not yet time to ask
        // The seconds passed in add up over the calls: 10 was too little, 20 makes the tracker
        // ask. The single call with 15 further down is enough for the next poll.
        tracker.ScanJukeboxShelvesRefresh(10);
        QCOMPARE(window->Percent(), 50);
        server->clock.Advance(20000);
        // The last poll opens two boxes, the shelf error before the summary, and each takes one
        // answer from the queue.
        ui->QueueAnswer(kAnswerOk);  // shelf 9's error
        ui->QueueAnswer(kAnswerOk);  // found
        tracker.ScanJukeboxShelvesRefresh(15);
        QCOMPARE(ui->Boxes().back().text, std::string("Found 4 discs loaded on scanned shelves."));
        // Lets pending events run before the window is looked for, as closing it may not be
        // finished when the poll returns.
        QCoreApplication::processEvents();
        QVERIFY(!tracker.ProgressWindow());
        QVERIFY(!tracker.ScanInProgress());
    }

    void scanAbortStartRefusalAndUnload() {
        ScanTracker tracker(*host);
        // The dialog is confirmed as it opens, which asks for the whole jukebox.
        WhenModal<frmScanJukeboxShelves>([](frmScanJukeboxShelves* d) { d->c3dRescan_Click(); });
        tracker.ScanShelvesForSingleJukebox(2, 400, "AURORA");
        QVERIFY(tracker.ProgressWindow());
        // A second scan while the first runs is refused by the server.
        WhenModal<frmScanJukeboxShelves>([](frmScanJukeboxShelves* d) { d->c3dRescan_Click(); });
        ui->QueueAnswer(kAnswerOk);
        // A second tracker knows nothing of the first one's scan, so the refusal with code 8 has
        // to come from the server. It must leave this tracker without a window and not in
        // progress.
        ScanTracker other(*host);
        other.ScanShelvesForSingleJukebox(2, 400, "AURORA");
        QCOMPARE(ui->Boxes().back().text,
                 std::string("Cannot scan requested shelves.\nError code: 8"));
        QVERIFY(!other.ProgressWindow());
        QVERIFY(!other.ScanInProgress());
        // Abort.
        tracker.ProgressWindow()->cmdCancel_Click();
        QCoreApplication::processEvents();
        QVERIFY(!tracker.ProgressWindow());
        // The console's unload closes an open progress window.
        WhenModal<frmScanJukeboxShelves>([](frmScanJukeboxShelves* d) { d->c3dRescan_Click(); });
        // Jukebox 1 is free, as the earlier scans were for jukebox 2. CloseForUnload then has a
        // real window to close and must also clear the scan state.
        tracker.ScanShelvesForSingleJukebox(1, 100, "AURORA");
        QVERIFY(tracker.ProgressWindow());
        tracker.CloseForUnload();
        QVERIFY(!tracker.ProgressWindow());
        QVERIFY(!tracker.ScanInProgress());
    }

    // A second scan takes the progress window's place; the first scan is
    // not aborted on the way (its jukebox stays busy at the server).
    void aSecondScanLeavesTheFirstRunning() {
        ScanTracker tracker(*host);
        WhenModal<frmScanJukeboxShelves>([](frmScanJukeboxShelves* d) { d->c3dRescan_Click(); });
        tracker.ScanShelvesForSingleJukebox(2, 400, "AURORA");
        // A QPointer turns null when its object is destroyed, so the check below can tell a
        // deleted window from one that is merely hidden. A plain pointer would dangle.
        QPointer<frmScanProgress> first = tracker.ProgressWindow();
        QVERIFY(first);
        WhenModal<frmScanJukeboxShelves>([](frmScanJukeboxShelves* d) { d->c3dRescan_Click(); });
        tracker.ScanShelvesForSingleJukebox(1, 100, "AURORA");
        // Carries out a pending deleteLater of the first window, which would otherwise wait for
        // the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
        QVERIFY(tracker.ProgressWindow());
        QCOMPARE(tracker.ProgressWindow()->JukeboxIndex, std::int16_t(1));
        // A scan of one shelf is tried on each jukebox as a probe. Code 8 means busy, so both
        // scans are still running at the server, including the one whose window is gone.
        for (std::int32_t jukebox : {1, 2})
            QCOMPARE(NetMgtScanShelves(1, static_cast<std::int16_t>(jukebox), 1, 1), std::int16_t(8));
        QVERIFY(ui->Boxes().empty());
    }

    void scanCancelledInTheDialogStartsNothing() {
        ScanTracker tracker(*host);
        WhenModal<frmScanJukeboxShelves>([](frmScanJukeboxShelves* d) { d->c3dCancel_Click(); });
        tracker.ScanShelvesForSingleJukebox(1, 100, "AURORA");
        QVERIFY(!tracker.ProgressWindow());
        QVERIFY(!tracker.ScanInProgress());
        // Not even the wait message appeared, so the cancel took effect before any request to the
        // server was prepared.
        QVERIFY(ui->WaitTexts().empty());
    }

    // ---- Diagnostics ----

    void diagnosticsListsAndMovesADiscToADriveAndBack() {
        // The form owns its reader of the test output. This one takes the output from the
        // simulated server and not from a real network share.
        frmJbDiag diag(*host, std::make_unique<testing::ShareOutputFile>(*server->aurora));
        diag.JukeboxIndex = 1;
        QVERIFY(diag.Form_Load());
        QCOMPARE(diag.windowTitle(), QString("Diagnostics for Jukebox #1"));
        auto* shelves = diag.findChild<QComboBox*>("cmbMountShelf");
        QCOMPARE(shelves->count(), 2);
        QCOMPARE(shelves->itemText(0), QString("1)  ARCHIVE1:"));
        QCOMPARE(diag.findChild<QComboBox*>("cmbMountDrive")->count(), 2);
        QCOMPARE(diag.findChild<QComboBox*>("cmbDismountDrive")->itemText(1),
                 QString("Drive (2)  on SCSI board 0, id 7, lun 0"));
        // Index 1 is the second disc, on shelf 2, and the drive box stays at its first entry.
        // Shelf 2 must therefore turn up in drive 0 of jukebox 1, which the engine keeps at index
        // 0. After the dismount the drive's 0 means empty.
        shelves->setCurrentIndex(1);
        diag.cmdMount_Click();
        QCOMPARE(server->aurora->Jukeboxes()[0].drives[0].loadedShelf, std::uint16_t(2));
        diag.cmdDismount_Click();
        QCOMPARE(server->aurora->Jukeboxes()[0].drives[0].loadedShelf, std::uint16_t(0));
    }

    // Every control a user can reach (and every picture-only button) has a
    // name for screen readers, in both banks; picture-only buttons also a tip.
    void everyControlOfTheDialogsHasAName_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<int>("bank");
        // Three dialogs times two banks give six rows, named for example "frmJbDiag ja".
        for (const char* d : {"frmScanJukeboxShelves", "frmJbDiag", "frmMirrorplex"})
            for (int bank : {0, int(kJapaneseBankOffset)})
                QTest::newRow(qPrintable(QString("%1 %2").arg(d, bank ? "ja" : "en"))) << QString(d) << bank;
    }
    void everyControlOfTheDialogsHasAName() {
        QFETCH(QString, dialog);
        QFETCH(int, bank);
        // Set before the dialog is built, so that its names and tips are loaded from this bank.
        SetTextBankOffsetForTests(bank);
        std::unique_ptr<QWidget> window;
        if (dialog == "frmScanJukeboxShelves") {
            auto* d = new frmScanJukeboxShelves;
            d->MaxShelfNumber = 100;
            d->JukeboxNumber = 1;
            d->Form_Load();
            window.reset(d);
        } else if (dialog == "frmJbDiag") {
            auto* d = new frmJbDiag(*host, std::make_unique<testing::ShareOutputFile>(*server->aurora));
            d->JukeboxIndex = 1;
            QVERIFY(d->Form_Load());
            window.reset(d);
        } else {
            auto* d = new frmMirrorplex;
            d->VolumeName = "REFLIB:";
            d->Form_Load();
            window.reset(d);
        }
        QStringList unnamed;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                                 qobject_cast<QComboBox*>(w) || qobject_cast<QPlainTextEdit*>(w);
            // Direct children of the dialog are checked even when hidden, since they may be shown
            // later. Deeper widgets, such as the inner parts Qt builds into a combo box, count
            // only if they would be visible. isVisibleTo answers this without the dialog ever
            // being shown.
            if (!control || (w->parent() != window.get() && !w->isVisibleTo(window.get()))) continue;
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            // A name of blanks alone is as useless to a screen reader as none, hence trimmed().
            if (!a || a->text(QAccessible::Name).trimmed().isEmpty()) unnamed << w->objectName();
            auto* tool = qobject_cast<QToolButton*>(w);
            if (tool && tool->text().isEmpty() && tool->toolTip().isEmpty()) unnamed << w->objectName() + " (tip)";
        }
        // Put back before the check, because a failing QVERIFY2 returns at once and would skip it.
        // All unnamed controls are gathered first so that one run reports every one of them.
        SetTextBankOffsetForTests(0);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
    }

    void diagnosticsWithoutDiscsClosesWithItsMessage() {
        frmJbDiag diag(*host);
        diag.JukeboxIndex = 3;  // no rows name it
        ui->QueueAnswer(kAnswerOk);
        // Form_Load gives its message and returns false, which tells the caller not to show the
        // form. The rfind at position 0 tests only how the text begins.
        QVERIFY(!diag.Form_Load());
        QVERIFY(ui->Boxes().back().text.rfind("No discs are mounted on this jukebox.", 0) == 0);
    }

    void swapTestOutputGrowsShrinksVanishesAndStops() {
        frmJbDiag diag(*host, std::make_unique<testing::ShareOutputFile>(*server->aurora));
        diag.JukeboxIndex = 1;
        QVERIFY(diag.Form_Load());
        auto* output = diag.findChild<QPlainTextEdit*>("txtTestOutput");
        auto* start = diag.findChild<QPushButton*>("cmdStartTest");
        auto* stop = diag.findChild<QPushButton*>("cmdStopTest");
        diag.cmdStartTest_Click();
        QVERIFY(diag.RefreshTimer()->isActive() && stop->isEnabled() && !start->isEnabled());
        QCOMPARE(diag.OutputPath(), std::string("\\\\AURORA\\SYS\\JBTEST\\JB1.LOG"));
        // The timer is active but no event loop runs here, so its handler is called by hand and
        // each poll happens at a known moment of the simulated clock.
        diag.TmrRefresh_Timer();
        QVERIFY(output->toPlainText().startsWith("Disc swapping test of jukebox #1 started"));
        // The test writes one cycle every 2 seconds: 6 seconds give three lines, and 2 more give
        // the fourth.
        server->clock.Advance(6000);
        diag.TmrRefresh_Timer();
        QCOMPARE(output->toPlainText().count("Cycle "), 3);
        const std::int64_t read = diag.Follower().BytesRead();
        server->clock.Advance(2000);
        diag.TmrRefresh_Timer();
        QCOMPARE(output->toPlainText().count("Cycle "), 4);
        QVERIFY(diag.Follower().BytesRead() - read < 80);  // one new line, not the file again

        // A file shorter than what has been read must be noticed, as reading on from the old
        // position would find nothing. The form says so in the output.
        QVERIFY(server->aurora->ChangeSwapOutput(1, sim::ServerEngine::SwapOutputChange::Shrink, 10));
        diag.TmrRefresh_Timer();
        QVERIFY(output->toPlainText().contains("shortened"));
        QVERIFY(server->aurora->ChangeSwapOutput(1, sim::ServerEngine::SwapOutputChange::Vanish));
        server->clock.Advance(2000);
        diag.TmrRefresh_Timer();
        diag.TmrRefresh_Timer();
        QCOMPARE(output->toPlainText().count("cannot be read"), 1);  // said once, not at every poll
        // Once the file is back, following resumes by itself at the next poll, and the text ends
        // with a complete line.
        QVERIFY(server->aurora->ChangeSwapOutput(1, sim::ServerEngine::SwapOutputChange::Restore));
        diag.TmrRefresh_Timer();
        QVERIFY(output->toPlainText().endsWith("... OK\n"));

        // Stop is disabled at once, but polling goes on: the server writes its closing line after
        // the request, and stopping the timer here would lose it.
        diag.cmdStopTest_Click();
        QVERIFY(!stop->isEnabled());
        diag.TmrRefresh_Timer();  // the last line
        QVERIFY(output->toPlainText().contains("Test stopped after"));
        // The polls that bring nothing new end the following. Four of them are enough for the
        // timer to stop and for Start to be offered again.
        for (int quiet = 0; quiet < 4; ++quiet) diag.TmrRefresh_Timer();
        QVERIFY(!diag.RefreshTimer()->isActive());
        QVERIFY(start->isEnabled());
    }

    void swapTestRefusedWhileTheJukeboxIsBusy() {
        frmJbDiag diag(*host, std::make_unique<testing::ShareOutputFile>(*server->aurora));
        diag.JukeboxIndex = 1;
        QVERIFY(diag.Form_Load());
        // The scan is started directly at the server, so the form does not know that the jukebox
        // is busy and finds out only from the refused start.
        QCOMPARE(NetMgtScanShelves(1, 1, 1, 100), std::int16_t(0));
        ui->QueueAnswer(kAnswerOk);
        diag.cmdStartTest_Click();
        QCOMPARE(ui->Boxes().back().title, std::string("Cannot start jukebox swap test."));
        QCOMPARE(ui->Boxes().back().text, std::string("The jukebox reported an error."));
        // After a refusal there is no output to follow, so polling must not have begun.
        QVERIFY(!diag.RefreshTimer()->isActive());
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(VolumeDialogsTest)
#include "dialogs_test.moc"
