/*
 * Shows the percentage of a shelves scan and lets the user abort it. The owner sets the shelf
 * range and both indexes, calls Form_Load to show the window and then RefreshInfo for each poll.
 * The window can end in two ways: a poll that says close, or a Cancel the server accepts. Both use
 * QDialog::done, which also deletes the window because of WA_DeleteOnClose.
 */
#include "console/volumes/scan_progress_form.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include "common/helpers.h"
#include "common/error.h"
#include "common/qt/qt_ui.h"
#include "common/texts.h"
#include "common/trace.h"
#include "common/ui.h"
#include "console/volumes/shelf_scan.h"
#include "netmgt/jukebox_scan.h"

namespace nimbrel::console {

namespace {
constexpr const char* kForm = "frmScanProgress";
}  // namespace

frmScanProgress::frmScanProgress(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(kForm);
    setWindowTitle("Scan Progress");
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QHBoxLayout(this);
    bar_ = new QProgressBar(this);
    bar_->setObjectName("p3dScanProgressPercent");
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(true);
    bar_->setFormat("%p%");
    bar_->setMinimumWidth(260);
    cancel_ = new QPushButton("&Cancel", this);
    cancel_->setObjectName("cmdCancel");
    layout->addWidget(bar_, 1);
    layout->addWidget(cancel_);
    connect(cancel_, &QPushButton::clicked, this, &frmScanProgress::cmdCancel_Click);
}

void frmScanProgress::Form_Load(const std::string& serverName) {
    TraceScope trace(kForm, "Form_Load");
    ApplyDisplayFont(this);
    const std::string caption =
        LoadText(1684, {{"|1", std::to_string(JukeboxIndex)}, {"|2", serverName}});
    if (!caption.empty()) setWindowTitle(QString::fromStdString(caption));
    ApplyCaption(cancel_, 257);
    adjustSize();
    // Centred at the top edge of the usable screen: 1920 wide and a window of 360 put it 780 from
    // the left.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.left() + (area.width() - width()) / 2, area.top());
    }
    show();
    raise();
}

int frmScanProgress::Percent() const { return bar_->value(); }

// The same reportedShelves_ set goes into each poll, so what PollShelfScan notes in it lasts as
// long as the window.
void frmScanProgress::RefreshInfo() {
    const ScanProgress progress =
        PollShelfScan(ServerIndex, JukeboxIndex, ShelfRange{FirstShelf, LastShelf}, reportedShelves_);
    bar_->setValue(progress.percent);
    if (progress.close) QDialog::done(QDialog::Rejected);  // not reject(): that is the Cancel button
}

// Qt sends Escape and the title bar's close through reject(), so both ask the server to abort;
// after a refusal the window is still visible and Qt drops the close.
void frmScanProgress::reject() { cmdCancel_Click(); }

void frmScanProgress::cmdCancel_Click() {
    const std::int16_t depth = TraceDepth();
    QPointer<frmScanProgress> self(this);
    EnterBusy();
    try {
        TraceScope trace(kForm, "cmdCancel_Click");
        std::int32_t jukebox = JukeboxIndex;
        // A refused abort leaves the window open: the scan goes on.
        if (NetMgtAbortScan(ServerIndex, jukebox) == 0) QDialog::done(QDialog::Rejected);
    } catch (const RaisedError& e) {
        ReportError(depth, e.Number(), e.Source(), e.Description());
    }
    // Placed after the catch block so that the busy state also ends when the abort raised a
    // reported error.
    LeaveBusy();
}

}  // namespace nimbrel::console
