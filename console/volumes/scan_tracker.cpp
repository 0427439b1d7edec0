/*
 * Runs a shelves scan from the console's side: it asks for the range, sends the request and then
 * polls through a progress window. ScanShelvesForSingleJukebox stops early if the dialog is
 * cancelled or the server refuses; otherwise InitJBScanForm opens the window. From then on the
 * console's timer drives ScanJukeboxShelvesRefresh, which does nothing without a visible window.
 */
#include "console/volumes/scan_tracker.h"

#include "common/texts.h"
#include "common/trace.h"
#include "common/ui.h"
#include "console/volumes/scan_progress_form.h"
#include "console/volumes/scan_shelves_form.h"
#include "console/volumes/shelf_scan.h"
#include "netmgt/jukebox_scan.h"

namespace nimbrel::console {

namespace {
constexpr const char* kModule = "frmRemoteConsole";

// The wait window is closed on every way out, an error included.
class WaitWindow {
public:
    WaitWindow() { Ui().ShowWaitWindow(LoadText(kTextPleaseWait)); }
    ~WaitWindow() { Ui().ShowWaitWindow(std::nullopt); }
};
}  // namespace

ScanTracker::~ScanTracker() { CloseForUnload(); }

// A window that has closed itself is hidden first and deleted later; the visibility test counts it
// as gone in between.
frmScanProgress* ScanTracker::ProgressWindow() const {
    return window_ && window_->isVisible() ? window_.data() : nullptr;
}

void ScanTracker::ScanShelvesForSingleJukebox(std::int16_t jukebox, std::int16_t shelves,
                                              const std::string& serverName) {
    TraceScope trace(kModule, "ScanShelvesForSingleJukebox");
    inProgress_ = true;
    // Resets the flag on each way out, exceptions included. The flag thus covers the dialog and
    // the request, not the scan that runs on afterwards.
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{inProgress_};

    frmScanJukeboxShelves dialog(host_.HostWindow());
    dialog.MaxShelfNumber = shelves;
    dialog.JukeboxNumber = jukebox;
    dialog.Form_Load();
    dialog.exec();
    if (!dialog.fRescan) return;
    // The whole jukebox is sent as the range 1 to shelves.
    std::int16_t first = 1, last = shelves;
    if (!dialog.fRescanWholeJukebox) {
        first = dialog.ShelfFrom;
        last = dialog.ShelfTo;
    }
    WaitWindow wait;
    const std::int16_t result = NetMgtScanShelves(host_.ServerIndex(), jukebox, first, last);
    if (result != 0) {
        Ui().MessageBox(LoadText(1604) + "\n" + LoadText(1851, {{"|1", std::to_string(result)}}),
                        kStyleExclamation, "");
        return;
    }
    InitJBScanForm(jukebox, first, last, serverName);
}

void ScanTracker::InitJBScanForm(std::int16_t jukebox, std::int16_t first, std::int16_t last,
                                 const std::string& serverName) {
    TraceScope trace(kModule, "InitJBScanForm");
    // A new scan replaces the reference only. Closing the old window through
    // its Cancel would abort a scan the server is still running.
    CloseForUnload();
    window_ = new frmScanProgress(nullptr);
    // Set before Form_Load, which builds the caption from JukeboxIndex and shows the window.
    window_->ServerIndex = host_.ServerIndex();
    window_->JukeboxIndex = jukebox;
    window_->FirstShelf = first;
    window_->LastShelf = last;
    window_->Form_Load(serverName);
    counterSeconds_ = 0;
}

void ScanTracker::ScanJukeboxShelvesRefresh(int intervalSeconds) {
    if (!ProgressWindow()) return;
    counterSeconds_ += intervalSeconds;
    if (counterSeconds_ < kScanPollSeconds) return;
    counterSeconds_ = 0;
    window_->RefreshInfo();
}

// Hiding and deleting goes past the window's reject(), so no abort is sent and the server scans
// on. window_ is cleared first, leaving room for a new window at once.
void ScanTracker::CloseForUnload() {
    if (window_) {
        frmScanProgress* w = window_;
        window_ = nullptr;
        w->hide();
        w->deleteLater();
    }
}

}  // namespace nimbrel::console
