// The console's side of a running Mirrorplex: the progress window, the poll
// on the console's timer and the end of the copy (finished, failed, aborted
// or unreadable). One per console window.
#pragma once

#include <QPointer>

#include <cstdint>
#include <string>

#include "console/volumes/volumes_host.h"

namespace nimbrel::console {

class frmMirroringProgress;

class MirrorplexTracker {
public:
    explicit MirrorplexTracker(VolumesHost& host) : host_(host) {}
    ~MirrorplexTracker();

    bool MirrorplexInProgress() const { return inProgress_; }
    std::int16_t MirrorplexVolume() const { return volume_; }
    std::int16_t MirrorplexServer() const { return server_; }
    frmMirroringProgress* ProgressWindow() const;
    std::int32_t MirrorProgressRefreshInterval() const { return refreshSeconds_; }
    void SetMirrorProgressRefreshInterval(std::int32_t seconds) { refreshSeconds_ = seconds; }

    // A copy the console has just started (result 0 of the start request).
    void Started(std::int16_t volume, const std::string& volumeName);
    // A copy found running in the volumes list (VolumeFlags 0x40).
    void PickUp(std::int16_t volume, const std::string& volumeName);

    void InitiateMirroringProgressFormProperties(const std::string& volumeName);
    // Reads the progress (0 at the first call) and ends the Mirrorplex when it
    // is finished, failed or cannot be read.
    void DisplayMirrorplexProgressBar(bool firstCalling = false);
    void FinishMirroringProcess();
    // One tick of the console's timer of `intervalSeconds`.
    void RefreshMirrorProgressAcomulator(int intervalSeconds);
    // The console unloads: the progress window goes, the server goes on copying.
    void CloseForUnload();

private:
    void Begin(std::int16_t volume, const std::string& volumeName, int tooLongMs);

    VolumesHost& host_;
    bool inProgress_ = false;
    std::int16_t volume_ = 0;
    std::int16_t server_ = 1;
    std::int32_t refreshSeconds_ = 5;
    int counterSeconds_ = 0;
    QPointer<frmMirroringProgress> window_;
};

}  // namespace nimbrel::console
