// The narrow face of the console window that the volume-tab dialogs and
// their trackers use; frmRemoteConsole implements it.
#pragma once

#include <cstdint>
#include <vector>

#include "console/volumes/diagnostics_lists.h"

class QWidget;

namespace nimbrel::console {

class VolumesHost {
public:
    virtual ~VolumesHost() = default;
    // The console's server (element 1 of its table).
    virtual std::int16_t ServerIndex() const = 0;
    // Parent of the dialogs; nullptr for top-level ones.
    virtual QWidget* HostWindow() = 0;
    // After a Mirrorplex ends: server information and volumes list refreshed,
    // marks cleared, buttons set again, the current row highlighted.
    virtual void RefreshAfterMirrorplex() = 0;
    // The console timer's interval (a running Mirrorplex shortens it).
    virtual void SetConsoleTimerInterval(int milliseconds) = 0;
    // c3dMirror, c3dRename, c3dDismount, c3dReplace while a copy runs.
    virtual void DisableOperationsDuringMirrorplex(bool includingReplace) = 0;
    // Name, kind, jukebox and shelf of each data row of GridVolumes.
    virtual std::vector<VolumeRowState> VolumeRows() = 0;
};

}  // namespace nimbrel::console
