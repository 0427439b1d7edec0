/*
 * Follows one copy at a time from its start, or from its discovery in the volumes list, to its
 * end. Started and PickUp both go through Begin, which records volume and server, opens the window
 * and sets the console's timer. The timer's ticks add up in RefreshMirrorProgressAcomulator until
 * a poll is due, and DisplayMirrorplexProgressBar then reads the progress. A failed read, a
 * negative value or 100 and above leads to FinishMirroringProcess. The host is held by reference
 * and has to outlive the tracker.
 */
#include "console/volumes/mirrorplex_tracker.h"

#include "common/error.h"
#include "common/texts.h"
#include "common/trace.h"
#include "common/ui.h"
#include "console/volumes/mirrorplex_logic.h"
#include "console/volumes/mirroring_progress_form.h"
#include "netmgt/volume_requests.h"

namespace nimbrel::console {

namespace {
constexpr const char* kModule = "frmRemoteConsole";
constexpr int kTooLongAtStartMs = 1000;
constexpr int kTooLongAtPickUpMs = 5000;
}  // namespace

MirrorplexTracker::~MirrorplexTracker() { CloseForUnload(); }

frmMirroringProgress* MirrorplexTracker::ProgressWindow() const { return window_.data(); }

void MirrorplexTracker::Begin(std::int16_t volume, const std::string& volumeName, int tooLongMs) {
    volume_ = volume;
    // Remembered so that later polls go to the server the copy runs on, even if the host's
    // ServerIndex() changes meanwhile.
    server_ = host_.ServerIndex();
    inProgress_ = true;
    counterSeconds_ = 0;
    InitiateMirroringProgressFormProperties(volumeName);
    host_.SetConsoleTimerInterval(MirrorTimerIntervalMs(refreshSeconds_, tooLongMs));
}

void MirrorplexTracker::Started(std::int16_t volume, const std::string& volumeName) {
    TraceScope trace(kModule, "MirrorplexStarted");
    Begin(volume, volumeName, kTooLongAtStartMs);
    host_.DisableOperationsDuringMirrorplex(true);
    DisplayMirrorplexProgressBar(true);
}

// Unlike Started, this reads the real progress at once, since the copy may be well advanced.
void MirrorplexTracker::PickUp(std::int16_t volume, const std::string& volumeName) {
    TraceScope trace(kModule, "MirrorplexPickUp");
    if (inProgress_ && volume_ == volume) return;  // already followed; a refill writes the row again
    Begin(volume, volumeName, kTooLongAtPickUpMs);
    host_.DisableOperationsDuringMirrorplex(false);
    DisplayMirrorplexProgressBar(false);
}

void MirrorplexTracker::InitiateMirroringProgressFormProperties(const std::string& volumeName) {
    if (window_) return;
    TraceScope trace(kModule, "InitiateMirroringProgressFormProperties");
    // The window deletes itself on close; window_ is a QPointer and turns null then, which is why
    // it is tested before use.
    window_ = new frmMirroringProgress(*this, nullptr);
    window_->setAttribute(Qt::WA_DeleteOnClose);
    window_->Form_Load(volumeName);
}

void MirrorplexTracker::DisplayMirrorplexProgressBar(bool firstCalling) {
    TraceScope trace(kModule, "DisplayMirrorplexProgressBar");
    if (!inProgress_) return;
    int percent = 0;
    if (!firstCalling) {
        VolumeRecord volume;
        const std::int16_t depth = TraceDepth();
        bool read = false;
        try {
            read = NetMgtGetVolumeInfo(server_, volume_, volume) == 0;
        } catch (const RaisedError& e) {
            // A server gone mid-copy: say so once and stop following it.
            LogError(e.Number(), e.Description());
            while (TraceDepth() > depth) TracePop();  // the failed request's entry
        }
        if (!read) {
            // A refused read (protocol file closed) is no progress of 0 either.
            Ui().MessageBox(LoadText(1624), kStyleExclamation, "");
            FinishMirroringProcess();
            return;
        }
        percent = volume.CopyProgress;
    }
    // A negative progress ends the copy as failed, and has to be caught before ProgressBarValue
    // would turn it into 0.
    if (percent < 0) {
        Ui().MessageBox(LoadText(1625), kStyleExclamation, "");
        FinishMirroringProcess();
        return;
    }
    if (window_) window_->SetPercent(ProgressBarValue(static_cast<std::int16_t>(percent)));
    if (percent >= 100) {
        Ui().MessageBox(LoadText(1626), kStyleInformation, "");
        FinishMirroringProcess();
    }
}

void MirrorplexTracker::FinishMirroringProcess() {
    TraceScope trace(kModule, "FinishMirroringProcess");
    CloseForUnload();
    // Cleared before the host refreshes, so that a PickUp during the refresh is not dismissed as
    // already followed.
    inProgress_ = false;
    const std::int16_t depth = TraceDepth();
    try {
        host_.RefreshAfterMirrorplex();
    } catch (const RaisedError& e) {
        // The refresh is best effort here; the next timer tick tries again.
        LogError(e.Number(), e.Description());
        while (TraceDepth() > depth) TracePop();
    }
}

// With a refresh of 5 seconds and ticks of 2, the sum runs 2, 4, 6 and the third tick polls; the
// count restarts at 0, not at 1.
void MirrorplexTracker::RefreshMirrorProgressAcomulator(int intervalSeconds) {
    if (!inProgress_) return;
    counterSeconds_ += intervalSeconds;
    if (counterSeconds_ < refreshSeconds_) return;
    counterSeconds_ = 0;
    DisplayMirrorplexProgressBar(false);
}

// Leaves inProgress_ alone. deleteLater lets a handler of the window that is still running return
// before the window is destroyed.
void MirrorplexTracker::CloseForUnload() {
    if (window_) {
        frmMirroringProgress* w = window_;
        window_ = nullptr;
        w->hide();
        w->deleteLater();
    }
}

}  // namespace nimbrel::console
