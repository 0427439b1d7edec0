/*
 * Shows the progress of a mirroring process in a small window kept on top, and lets the user
 * cancel it. The owner passes itself as MirrorplexTracker, must outlive the window, calls
 * Form_Load to show it and feeds it through SetPercent. Cancelling goes the other way: after a
 * confirmation the request is sent for the tracker's server and volume, and on success the tracker
 * is told to finish.
 */
#include "console/volumes/mirroring_progress_form.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include "common/error.h"
#include "common/qt/qt_ui.h"
#include "common/texts.h"
#include "common/trace.h"
#include "common/ui.h"
#include "console/volumes/mirrorplex_tracker.h"
#include "netmgt/mirror_requests.h"

namespace nimbrel::console {

namespace {
constexpr const char* kForm = "frmMirroringProgress";
// Removes blanks only, not tabs. For a text of blanks the first erase empties it, and the second
// then starts at npos + 1, which is 0, and does nothing.
std::string Trimmed(std::string s) {
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}
}  // namespace

frmMirroringProgress::frmMirroringProgress(MirrorplexTracker& callingForm, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint),
      callingForm_(callingForm) {
    setObjectName(kForm);
    setWindowTitle("Mirrorplex Progress");
    setModal(false);
    auto* layout = new QHBoxLayout(this);
    bar_ = new QProgressBar(this);
    bar_->setObjectName("p3dMirroringProgressPercent");
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(true);
    bar_->setFormat("%p%");
    bar_->setMinimumWidth(260);
    cancel_ = new QPushButton("&Cancel", this);
    cancel_->setObjectName("cmdCancel");
    layout->addWidget(bar_, 1);
    layout->addWidget(cancel_);
    connect(cancel_, &QPushButton::clicked, this, &frmMirroringProgress::cmdCancel_Click);
}

void frmMirroringProgress::Form_Load(const std::string& volumeName) {
    ApplyDisplayFont(this);
    ApplyCaption(cancel_, 257);
    const std::string caption = LoadText(1627, {{"|1", Trimmed(volumeName)}});
    if (!caption.empty()) setWindowTitle(QString::fromStdString(caption));
    // The size must be settled after the font and captions and before the move, which centres by
    // width(): 400 wide on a 1920 area starting at 0 gives x = 760.
    adjustSize();
    // Centred across the screen, at its top: out of the way of the console.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.left() + (area.width() - width()) / 2, area.top());
    }
    show();
    SetTopmost(true);
}

void frmMirroringProgress::SetPercent(int percent) { bar_->setValue(percent); }
int frmMirroringProgress::Percent() const { return bar_->value(); }

bool frmMirroringProgress::Topmost() const { return windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

// Returns early when the flag already has the wanted value, which avoids hiding and showing the
// window for nothing. Visibility has to be read before the flag changes.
void frmMirroringProgress::SetTopmost(bool on) {
    if (Topmost() == on) return;
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (shown) show();  // changing the flags hides the window
}

// QDialog calls this for Escape and for the close button. The base version is not called, so
// neither hides the window without the confirmation.
void frmMirroringProgress::reject() { cmdCancel_Click(); }

void frmMirroringProgress::cmdCancel_Click() {
    const std::int16_t depth = TraceDepth();
    // Becomes null if the window is deleted while a message box is open, so the topmost flag is
    // put back only on a window that still exists.
    QPointer<frmMirroringProgress> self(this);
    try {
        TraceScope trace(kForm, "cmdCancel_Click");
        // Lowered first, since a topmost window could cover the question.
        SetTopmost(false);
        const std::string question = LoadText(1680) + "\n" + LoadText(1708, {{"|1", std::to_string(Percent())}});
        // Anything but Yes leaves the mirroring running and raises the window again.
        if (Ui().MessageBox(question, kStyleQuestionYesNo | kStyleDefaultSecond, LoadText(kTextAreYouSure)) != kAnswerYes) {
            if (self) SetTopmost(true);
            return;
        }
        const std::int16_t result = NetMgtMirrorVolume(callingForm_.MirrorplexServer(),
                                                       callingForm_.MirrorplexVolume(), kMirrorCancel);
        if (result == 0) {
            // The topmost flag is not restored here, as the tracker now ends the process.
            callingForm_.FinishMirroringProcess();
        } else {
            Ui().MessageBox(LoadText(1681) + "\n" + LoadText(1851, {{"|1", std::to_string(result)}}),
                            kStyleExclamation, "");
            if (self) SetTopmost(true);
        }
    } catch (const RaisedError& e) {
        ReportError(depth, e.Number(), e.Source(), e.Description());
        if (self) SetTopmost(true);
    }
}

}  // namespace nimbrel::console
