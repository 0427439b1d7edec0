// The volumes tab of frmRemoteConsole. For now it lists no volumes: the
// list, the jukeboxes grid and the volume operations are built here next.
#include <QToolButton>

#include "common/trace.h"
#include "console/console_grid.h"
#include "console/console_state.h"
#include "console/forwarders.h"
#include "console/remote_console_form.h"
#include "console/volume_columns.h"

namespace nimbrel::console {

void RemoteConsoleForm::RefreshVolumesList() {
    TraceScope trace(kFormName, "RefreshVolumesList");
    if (!ConsoleIdle) return;
    GridVolumes->SetRows(1);
    NumberOfSelectedVolumes = 0;
    GridJukeboxes->SetRows(1);
    NumberOfSelectedJukeboxes = 0;
    SelectedJukeboxesIndexesCollection.clear();
    RemoteConsoleFillVolumesList();
}

void RemoteConsoleForm::RemoteConsoleFillVolumesList() {
    TraceScope trace(kFormName, "RemoteConsoleFillVolumesList");
    SetVolumeGridInitializationProperties(*GridVolumes);
    JukeboxesListStale = false;
    FoundedVolumesCounter = 0;
    VolumesListStale = false;
    LastEventCount = fw::NetMgtGetServerEventCount(fw::kServer);
}

void RemoteConsoleForm::SetVolumeButtonsEnabledMode() {
    c3dRename->setEnabled(false);
    c3dDismount->setEnabled(false);
    c3dReplace->setEnabled(false);
    c3dMirror->setEnabled(false);
}

void RemoteConsoleForm::RefreshMirrorProgressAcomulator() {
    if (!MirrorplexInProgress) return;
    MirrorProgressSeconds += kTimerIntervalMs / 1000;
    if (MirrorProgressSeconds >= MirrorProgressRefreshInterval) MirrorProgressSeconds = 0;
}

void RemoteConsoleForm::ScanJukeboxShelvesRefresh() {
    if (!ScanInProgress) return;
    ScanProgressSeconds += kTimerIntervalMs / 1000;
    if (ScanProgressSeconds >= 15) ScanProgressSeconds = 0;
}

}  // namespace nimbrel::console
