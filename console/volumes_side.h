// What the volumes tab's dialogs see of frmRemoteConsole (VolumesHost), and
// the two trackers the window owns: the running Mirrorplex and shelves scan.
#pragma once

#include <QObject>

#include "console/volumes/mirrorplex_tracker.h"
#include "console/volumes/scan_tracker.h"
#include "console/volumes/volumes_host.h"

namespace nimbrel::console {

class RemoteConsoleForm;

class VolumesSide : public QObject, public VolumesHost {
public:
    explicit VolumesSide(RemoteConsoleForm& form);

    std::int16_t ServerIndex() const override;
    QWidget* HostWindow() override;
    void RefreshAfterMirrorplex() override;
    void SetConsoleTimerInterval(int milliseconds) override;
    void DisableOperationsDuringMirrorplex(bool includingReplace) override;
    std::vector<VolumeRowState> VolumeRows() override;

    MirrorplexTracker mirror;
    ScanTracker scan;

private:
    RemoteConsoleForm& form_;
};

}  // namespace nimbrel::console
