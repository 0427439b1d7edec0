// The console's side of a shelves scan: the range dialog, the start request
// under the wait window, the progress window and its poll every 15 seconds
// of the console's timer. One per console window.
#pragma once

#include <QPointer>

#include <cstdint>
#include <string>

#include "console/volumes/volumes_host.h"

namespace nimbrel::console {

class frmScanProgress;

class ScanTracker {
public:
    explicit ScanTracker(VolumesHost& host) : host_(host) {}
    ~ScanTracker();

    // True while the dialog or the progress window is open.
    bool ScanInProgress() const { return inProgress_ || ProgressWindow(); }
    // The open progress window; nullptr once it has closed (it deletes itself later).
    frmScanProgress* ProgressWindow() const;

    // The Scan button's work for the jukebox row: j and its shelves.
    // A RaisedError of the start request passes to the caller's handler.
    void ScanShelvesForSingleJukebox(std::int16_t jukebox, std::int16_t shelves, const std::string& serverName);
    void InitJBScanForm(std::int16_t jukebox, std::int16_t first, std::int16_t last, const std::string& serverName);
    // One tick of the console's timer of `intervalSeconds`.
    void ScanJukeboxShelvesRefresh(int intervalSeconds);
    // The console unloads (or a new scan starts): the progress window goes
    // without aborting anything, the server goes on scanning.
    void CloseForUnload();

private:
    VolumesHost& host_;
    bool inProgress_ = false;
    int counterSeconds_ = 0;
    QPointer<frmScanProgress> window_;
};

}  // namespace nimbrel::console
