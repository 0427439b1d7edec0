/*
 * Runs a dialog that moves single discs between a shelf and a drive of one jukebox and controls
 * the server's disc-swapping test. ServerIndex and JukeboxIndex must be set before Form_Load,
 * which fills the lists that the mount and dismount buttons read. Starting a test gives its output
 * path to the follower and starts the timer; each tick asks the server for its position and
 * appends what the follower has read. Stop only asks the server to end: polling goes on until the
 * follower reports finished or a request raises an error. The button and timer handlers catch
 * RaisedError themselves, so it does not escape into Qt's event loop.
 */
#include "console/volumes/jukebox_diag_form.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "common/helpers.h"
#include "common/error.h"
#include "common/qt/qt_ui.h"
#include "common/texts.h"
#include "common/trace.h"
#include "common/ui.h"
#include "console/volumes/diagnostics_lists.h"
#include "console/volumes/volumes_host.h"
#include "netmgt/jukebox_discs.h"
#include "netmgt/jukebox_info.h"
#include "netmgt/jukebox_swaptest.h"
#include "netmgt/server_table.h"

namespace nimbrel::console {

namespace {
constexpr const char* kForm = "frmJbDiag";
constexpr int kRefreshMs = 10000;

QComboBox* List(QWidget* parent, const char* name) {
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    list->setMinimumWidth(300);
    return list;
}

// The buddy lets an ampersand shortcut in the label's text move the focus to its list.
QLabel* Caption(QWidget* parent, const char* name, const char* text, QWidget* buddy) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setBuddy(buddy);
    return label;
}
}  // namespace

// The class declares file_ before follower_, so file_ is already set when follower_ binds to
// *file_, and it is destroyed later. Swapping the two members would bind the reference through a
// pointer not yet constructed.
frmJbDiag::frmJbDiag(VolumesHost& callingForm, std::unique_ptr<OutputFile> file, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      callingForm_(callingForm),
      file_(file ? std::move(file) : MakeLocalOutputFile()),
      follower_(*file_) {
    setObjectName(kForm);
    setWindowTitle("Diagnostics for jukebox #1");
    auto* layout = new QVBoxLayout(this);

    fraMount_ = new QGroupBox("Mount disc", this);
    fraMount_->setObjectName("fraMount");
    auto* mountGrid = new QGridLayout(fraMount_);
    mountShelf_ = List(fraMount_, "cmbMountShelf");
    mountDrive_ = List(fraMount_, "cmbMountDrive");
    mount_ = new QPushButton("&Mount", fraMount_);
    mount_->setObjectName("cmdMount");
    mountGrid->addWidget(Caption(fraMount_, "lblMountShelf", "From shelf:", mountShelf_), 0, 0);
    mountGrid->addWidget(mountShelf_, 0, 1);
    mountGrid->addWidget(Caption(fraMount_, "lblMountDrive", "To drive:", mountDrive_), 1, 0);
    mountGrid->addWidget(mountDrive_, 1, 1);
    mountGrid->addWidget(mount_, 0, 2, 2, 1, Qt::AlignVCenter);
    layout->addWidget(fraMount_);

    fraDismount_ = new QGroupBox("Dismount disc", this);
    fraDismount_->setObjectName("fraDismount");
    auto* dismountGrid = new QGridLayout(fraDismount_);
    dismountDrive_ = List(fraDismount_, "cmbDismountDrive");
    dismount_ = new QPushButton("&Dismount", fraDismount_);
    dismount_->setObjectName("cmdDismount");
    dismountGrid->addWidget(Caption(fraDismount_, "lblDismountDrive", "From drive:", dismountDrive_), 0, 0);
    dismountGrid->addWidget(dismountDrive_, 0, 1);
    dismountGrid->addWidget(dismount_, 0, 2);
    layout->addWidget(fraDismount_);

    fraSwapTest_ = new QGroupBox("Test discs swapping", this);
    fraSwapTest_->setObjectName("fraSwapTest");
    auto* swap = new QHBoxLayout(fraSwapTest_);
    auto* place = new QWidget(fraSwapTest_);
    // Both widgets share one place: the description shows until a test has started, then the
    // output box takes over.
    auto* stack = new QStackedLayout(place);
    description_ = new QLabel(place);
    description_->setObjectName("lblSwapTestDescription");
    description_->setWordWrap(true);
    output_ = new QPlainTextEdit(place);
    output_->setObjectName("txtTestOutput");
    output_->setReadOnly(true);
    output_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    output_->setMinimumSize(380, 150);
    stack->addWidget(description_);
    stack->addWidget(output_);
    stack->setCurrentWidget(description_);
    auto* buttons = new QVBoxLayout;
    start_ = new QPushButton("&Start", fraSwapTest_);
    start_->setObjectName("cmdStartTest");
    stop_ = new QPushButton("Sto&p", fraSwapTest_);
    stop_->setObjectName("cmdStopTest");
    stop_->setEnabled(false);
    buttons->addWidget(start_);
    buttons->addWidget(stop_);
    buttons->addStretch();
    swap->addWidget(place, 1);
    swap->addLayout(buttons);
    layout->addWidget(fraSwapTest_, 1);

    timer_ = new QTimer(this);
    timer_->setObjectName("TmrRefresh");
    // Only the interval is set here; the timer first runs once the server has accepted a test.
    timer_->setInterval(kRefreshMs);

    connect(mount_, &QPushButton::clicked, this, &frmJbDiag::cmdMount_Click);
    connect(dismount_, &QPushButton::clicked, this, &frmJbDiag::cmdDismount_Click);
    connect(start_, &QPushButton::clicked, this, &frmJbDiag::cmdStartTest_Click);
    connect(stop_, &QPushButton::clicked, this, &frmJbDiag::cmdStopTest_Click);
    connect(timer_, &QTimer::timeout, this, &frmJbDiag::TmrRefresh_Timer);
}

frmJbDiag::~frmJbDiag() = default;

bool frmJbDiag::Form_Load() {
    // Taken before TraceScope opens, so ReportError gets the trace depth as it was on entry. The
    // other handlers do the same.
    const std::int16_t depth = TraceDepth();
    try {
        TraceScope trace(kForm, "Form_Load");
        ApplyDisplayFont(this);
        // The jukebox number replaces |1 in the text, so index 3 puts 3 there. Without a text the
        // constructor's title stays.
        const std::string caption = LoadText(1664, {{"|1", std::to_string(JukeboxIndex)}});
        if (!caption.empty()) setWindowTitle(QString::fromStdString(caption));
        ApplyCaption(fraMount_, 1665);
        ApplyCaption(fraDismount_, 1666);
        ApplyCaption(fraSwapTest_, 1667);
        // These labels have no member of their own and are found by object name, so the names must
        // match those given to Caption in the constructor; findChild returns nullptr for an
        // unknown one.
        ApplyCaption(findChild<QLabel*>("lblMountShelf"), 1668);
        ApplyCaption(findChild<QLabel*>("lblMountDrive"), 1669);
        ApplyCaption(findChild<QLabel*>("lblDismountDrive"), 1670);
        ApplyCaption(mount_, 1545);
        ApplyCaption(dismount_, 1546);
        ApplyCaption(start_, 1673);
        ApplyCaption(stop_, 1674);
        ApplyCaption(description_, 1675);

        // Shelves come from the volume rows of the calling form, drives from a request to the
        // server. Each item carries its number as item data, which is what Selected sends on; the
        // text is only for display.
        for (const auto& item : ShelfItems(callingForm_.VolumeRows(), JukeboxIndex))
            mountShelf_->addItem(QString::fromStdString(item.text), item.number);
        if (mountShelf_->count() == 0) {
            Ui().MessageBox(LoadText(1676), kStyleExclamation, "");
            return false;
        }
        mountShelf_->setCurrentIndex(0);

        JukeboxRecord record;
        NetMgtGetJukeboxInfo(ServerIndex, JukeboxIndex, record);
        for (const auto& item : DriveItems(record, BankDriveItemWords())) {
            mountDrive_->addItem(QString::fromStdString(item.text), item.number);
            dismountDrive_->addItem(QString::fromStdString(item.text), item.number);
        }
        // Both drive lists get the same items, so testing one covers the other.
        if (mountDrive_->count() == 0) {
            Ui().MessageBox(LoadText(1677), kStyleExclamation, "");
            return false;
        }
        mountDrive_->setCurrentIndex(0);
        dismountDrive_->setCurrentIndex(0);
        adjustSize();
        CenterForm(this);
        LeaveBusy();
        return true;
    } catch (const RaisedError& e) {
        ReportError(depth, e.Number(), e.Source(), e.Description());
        return false;
    }
}

// The shelf or drive number behind the chosen item, not its place in the list. With no current
// item it would be 0, which is why Form_Load returns false when a list is empty.
int frmJbDiag::Selected(QComboBox* list) const { return list->currentData().toInt(); }

void frmJbDiag::cmdMount_Click() {
    const std::int16_t depth = TraceDepth();
    EnterBusy();
    try {
        TraceScope trace(kForm, "cmdMount_Click");
        NetMgtJBMountDiscFromShelf(ServerIndex, JukeboxIndex, Selected(mountShelf_), Selected(mountDrive_));
    } catch (const RaisedError& e) {
        ReportError(depth, e.Number(), e.Source(), e.Description());
    }
    // Reached after success and after a reported RaisedError alike, so the busy state entered
    // above ends either way.
    LeaveBusy();
}

void frmJbDiag::cmdDismount_Click() {
    const std::int16_t depth = TraceDepth();
    EnterBusy();
    try {
        TraceScope trace(kForm, "cmdDismount_Click");
        NetMgtJBDismountDiscToShelf(ServerIndex, JukeboxIndex, Selected(dismountDrive_));
    } catch (const RaisedError& e) {
        ReportError(depth, e.Number(), e.Source(), e.Description());
    }
    LeaveBusy();
}

std::int32_t frmJbDiag::StartSwapTest() {
    TraceScope trace(kForm, "StartSwapTest");
    std::string path;
    const std::int32_t status = NetMgtTestJBStart(ServerIndex, JukeboxIndex, path);
    // The server returns a path relative to itself, made into a share path here: server SRV and
    // path vol\out.txt give \\SRV\vol\out.txt. A refused start leaves the follower as it was.
    if (status == 0) follower_.Start("\\\\" + ServerStructure[ServerIndex].ServerName + "\\" + path);
    return status;
}

void frmJbDiag::cmdStartTest_Click() {
    const std::int16_t depth = TraceDepth();
    try {
        TraceScope trace(kForm, "cmdStartTest_Click");
        const std::int32_t status = StartSwapTest();
        // A refusal returns before anything changes, so the timer, the buttons and the widget on
        // show stay as they were.
        if (status != 0) {
            const SwapTestRefusalWords words = BankSwapTestRefusalWords();
            Ui().MessageBox(SwapStartFailureText(status, words), kStyleExclamation, words.title);
            return;
        }
        reportedUnreadable_ = false;
        output_->clear();
        timer_->start();
        stop_->setEnabled(true);
        start_->setEnabled(false);
        // The cast relies on output_ having as its parent the widget whose layout is the
        // QStackedLayout; putting another layout or parent between them would break it.
        static_cast<QStackedLayout*>(output_->parentWidget()->layout())->setCurrentWidget(output_);
    } catch (const RaisedError& e) {
        ReportError(depth, e.Number(), e.Source(), e.Description());
    }
}

void frmJbDiag::cmdStopTest_Click() {
    const std::int16_t depth = TraceDepth();
    try {
        TraceScope trace(kForm, "cmdStopTest_Click");
        // The timer keeps running so that output written after the request still arrives, and
        // Start stays disabled until GetSwapTestStatus sees the end. If the server answers with
        // another status, the follower is not told and Stop can be pressed again.
        if (NetMgtTestJBStop(ServerIndex, JukeboxIndex) == 0) {
            follower_.RequestStop();
            stop_->setEnabled(false);
        }
    } catch (const RaisedError& e) {
        ReportError(depth, e.Number(), e.Source(), e.Description());
    }
}

void frmJbDiag::TmrRefresh_Timer() {
    const std::int16_t depth = TraceDepth();
    try {
        TraceScope trace(kForm, "TmrRefresh_Timer");
        GetSwapTestStatus();
    } catch (const RaisedError& e) {
        // The server is out of reach: stop polling rather than repeat the error
        // every ten seconds; Start tries again.
        timer_->stop();
        start_->setEnabled(true);
        stop_->setEnabled(false);
        ReportError(depth, e.Number(), e.Source(), e.Description());
    }
}

void frmJbDiag::GetSwapTestStatus() {
    TraceScope trace(kForm, "GetSwapTestStatus");
    std::int32_t position = 0, second = 0;
    NetMgtTestJBGetStatus(ServerIndex, JukeboxIndex, position, second);
    // Kept before Poll, which may move the read position; the comparison below needs the old one.
    const std::int64_t before = follower_.ReadPosition();
    SwapPoll poll = follower_.Poll(position);
    std::string more = poll.newText;
    // An unreadable file is reported once per run of failures: later failures add no further
    // message, and a poll that succeeds clears the flag so the next failure is reported again.
    if (poll.failed) {
        if (!reportedUnreadable_) more = LoadText(1679) + "\n";
        reportedUnreadable_ = true;
    } else {
        reportedUnreadable_ = false;
        // The server's position fell behind what was already read, so the file began again. With
        // 5001 before and 120 now, text 1678 says so, but only if this poll brought no new text
        // and did not end the test.
        if (before > 0 && position < before && more.empty() && !poll.finished)
            more = LoadText(1678) + "\n";
    }
    if (!more.empty()) {
        // The output's CR LF line ends become the box's own.
        std::string text;
        // Each CR is dropped wherever it stands, so a CR LF pair split between two polls also
        // becomes a single line end.
        for (char c : more)
            if (c != '\r') text += c;
        const std::string box = AppendLimited(output_->toPlainText().toStdString(), text);
        // setPlainText replaces the whole content, so the view is then moved back to the newest
        // line.
        output_->setPlainText(QString::fromStdString(box));
        output_->verticalScrollBar()->setValue(output_->verticalScrollBar()->maximum());
    }
    // Tested after the text is appended, so the last output is not lost. Stop needs no change:
    // cmdStopTest_Click disabled it when the stop was accepted.
    if (poll.finished) {
        timer_->stop();
        start_->setEnabled(true);
    }
}

}  // namespace nimbrel::console
