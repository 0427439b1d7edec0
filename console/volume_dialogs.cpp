// The volumes tab's buttons that open windows of their own (Mirrorplex, Scan,
// Diagnostics), the trackers' place in the console's timer and unload, and
// VolumesSide, the face those windows see of frmRemoteConsole.
#include <QTimer>
#include <QToolButton>

#include <cstdlib>

#include "common/helpers.h"
#include "common/texts.h"
#include "common/trace.h"
#include "common/ui.h"
#include "console/console_grid.h"
#include "console/console_state.h"
#include "console/forwarders.h"
#include "console/handler.h"
#include "console/remote_console_form.h"
#include "console/volume_columns.h"
#include "console/volumes/jukebox_diag_form.h"
#include "console/volumes/mirrorplex_form.h"
#include "console/volumes/mirrorplex_logic.h"
#include "console/volumes_side.h"

namespace nimbrel::console {

// ---- VolumesSide ----

VolumesSide::VolumesSide(RemoteConsoleForm& form) : QObject(&form), mirror(*this), scan(*this), form_(form) {}

std::int16_t VolumesSide::ServerIndex() const { return fw::kServer; }
QWidget* VolumesSide::HostWindow() { return &form_; }
void VolumesSide::RefreshAfterMirrorplex() { form_.RefreshAfterMirrorplex(); }
void VolumesSide::SetConsoleTimerInterval(int milliseconds) { form_.TimerRemoteConsole->setInterval(milliseconds); }

// The flag also makes c3dMirror_Click return at once and lets the timer's progress step run.
// Replace is left as it is unless the caller includes it.
void VolumesSide::DisableOperationsDuringMirrorplex(bool includingReplace) {
    form_.MirrorplexInProgress = true;
    form_.c3dMirror->setEnabled(false);
    form_.c3dRename->setEnabled(false);
    form_.c3dDismount->setEnabled(false);
    if (includingReplace) form_.c3dReplace->setEnabled(false);
}

std::vector<VolumeRowState> VolumesSide::VolumeRows() {
    std::vector<VolumeRowState> rows;
    ConsoleGrid& grid = *form_.GridVolumes;
    const int a = grid.FirstDataColumn();
    for (int row = 1; row < grid.Rows(); ++row)
        rows.push_back({grid.Text(row, a + kVolumeColumnName), RowKind(grid, row),
                        std::atoi(grid.Text(row, kVolumeColumnJukebox).c_str()),
                        std::atoi(grid.Text(row, kVolumeColumnShelf).c_str())});
    return rows;
}

// ---- The window's side ----

VolumesSide& RemoteConsoleForm::Volumes() {
    // Made on first use. The window is its QObject parent and deletes it, so there is no delete
    // here.
    if (!volumesSide_) {
        volumesSide_ = new VolumesSide(*this);
        volumesSide_->mirror.SetMirrorProgressRefreshInterval(MirrorProgressRefreshInterval);
    }
    return *volumesSide_;
}

// Asking for a tracker creates the whole VolumesSide if need be; callers that only want to know
// whether something runs test the window's own flags first.
MirrorplexTracker& RemoteConsoleForm::Mirrorplex() { return Volumes().mirror; }
ScanTracker& RemoteConsoleForm::Scan() { return Volumes().scan; }

void RemoteConsoleForm::WireVolumesTab() {
    connect(GridVolumes, &ConsoleGrid::mouseUp, this, &RemoteConsoleForm::GridVolumes_MouseUp);
    connect(GridVolumes, &ConsoleGrid::keyUp, this, &RemoteConsoleForm::GridVolumes_KeyUp);
    connect(GridVolumes, &ConsoleGrid::activated, this, &RemoteConsoleForm::GridVolumes_DblClick);
    connect(GridJukeboxes, &ConsoleGrid::mouseUp, this, &RemoteConsoleForm::GridJukeboxes_MouseUp);
    connect(GridJukeboxes, &ConsoleGrid::keyUp, this, &RemoteConsoleForm::GridJukeboxes_KeyUp);
    connect(c3dDismount, &QToolButton::clicked, this, &RemoteConsoleForm::c3dDismount_Click);
    connect(c3dReplace, &QToolButton::clicked, this, &RemoteConsoleForm::c3dReplace_Click);
    connect(c3dRename, &QToolButton::clicked, this, &RemoteConsoleForm::c3dRename_Click);
    connect(c3dMirror, &QToolButton::clicked, this, &RemoteConsoleForm::c3dMirror_Click);
    connect(c3dMount, &QToolButton::clicked, this, &RemoteConsoleForm::c3dMount_Click);
    connect(c3dScan, &QToolButton::clicked, this, &RemoteConsoleForm::c3dScan_Click);
    connect(c3dDiagnostics, &QToolButton::clicked, this, &RemoteConsoleForm::c3dDiagnostics_Click);
}

// Tests the pointer itself, since Volumes() would create the trackers just to close them.
void RemoteConsoleForm::CloseVolumeWindowsForUnload() {
    if (!volumesSide_) return;
    // The server goes on scanning and copying; only the windows go.
    volumesSide_->scan.CloseForUnload();
    ScanInProgress = false;
    volumesSide_->mirror.CloseForUnload();
    MirrorplexInProgress = false;
}

// The window's flag is a copy of the tracker's state: it spares the call when nothing is being
// copied, and is read back afterwards because this step may have ended the copy.
void RemoteConsoleForm::RefreshMirrorProgressAcomulator() {
    if (!MirrorplexInProgress) return;
    // Whole seconds, rounded down: an interval of 5000 passes 5, one below 1000 passes 0.
    Mirrorplex().RefreshMirrorProgressAcomulator(TimerRemoteConsole->interval() / 1000);
    MirrorplexInProgress = Mirrorplex().MirrorplexInProgress();
}

// Works like the mirror step above, with the flag and the tracker of the scan.
void RemoteConsoleForm::ScanJukeboxShelvesRefresh() {
    if (!ScanInProgress) return;
    Scan().ScanJukeboxShelvesRefresh(TimerRemoteConsole->interval() / 1000);
    ScanInProgress = Scan().ScanInProgress();
}

void RemoteConsoleForm::DisplayMirrorplexProgressBar(bool firstCalling) {
    Mirrorplex().DisplayMirrorplexProgressBar(firstCalling);
    MirrorplexInProgress = Mirrorplex().MirrorplexInProgress();
}

void RemoteConsoleForm::FinishMirroringProcess() { Mirrorplex().FinishMirroringProcess(); }

// Reached through VolumesSide::RefreshAfterMirrorplex; brings the volumes tab up to date, so the
// progress text in the description gives way to a fresh one.
void RemoteConsoleForm::RefreshAfterMirrorplex() {
    TraceScope trace(kFormName, "FinishMirroringProcess");
    // Cleared first, so that a progress step coming during the refills returns at once.
    MirrorplexInProgress = false;
    // The two refills are wrapped separately: a failure in the first does not keep the list from
    // being read, nor the buttons from being set.
    IgnoringErrors([this] { RemoteConsoleFillServerInfo(); });
    IgnoringErrors([this] { RefreshVolumesList(); });
    NumberOfSelectedVolumes = 0;
    SetVolumeButtonsEnabledMode();
    GridVolumes->SignedAllGridRow();
}

void RemoteConsoleForm::c3dMirror_Click() {
    if (MirrorplexInProgress) return;
    EnterBusy();
    ConsoleIdle = false;
    RunHandler(kFormName, "c3dMirror_Click", [this] {
        bool stop = false;
        const int row = TargetVolumeRow(&stop);
        if (stop || row < 1) return;
        const int a = GridVolumes->FirstDataColumn();
        if (IsDosOrVirtual(*GridVolumes, row)) return;
        const std::string name = GridVolumes->Text(row, a + kVolumeColumnName);
        frmMirrorplex dialog(this);
        dialog.VolumeName = name;
        dialog.ServerIndex = fw::kServer;
        if (!dialog.Form_Load()) return;
        LeaveBusy();
        dialog.exec();
        EnterBusy();
        if (!dialog.StartMirrorplex()) return;
        const auto volume = static_cast<std::int16_t>(std::stoi(GridVolumes->Text(row, kVolumeColumnNumber)));
        const std::int16_t result = fw::NetMgtMirrorVolume(volume);
        if (result != 0) {
            Ui().MessageBox(MirrorStartFailureText(result), kStyleExclamation, LoadText(1611, {{"|1", name}}));
            return;
        }
        GridVolumes->SetRow(row);
        if (GridVolumes->IsMarked(row)) GridVolumes->SetMarked(row, false);
        NumberOfSelectedVolumes = static_cast<std::int16_t>(GridVolumes->MarkedCount());
        GridVolumes->SetText(row, a + kVolumeColumnDescription, BankVolumeWords().copying);
        GridVolumes->SetText(row, kVolumeColumnKind, std::to_string(static_cast<int>(VolumeKind::Copying)));
        GridVolumes->SignedAllGridRow();
        Mirrorplex().SetMirrorProgressRefreshInterval(MirrorProgressRefreshInterval);
        Mirrorplex().Started(volume, name);
        MirrorplexInProgress = Mirrorplex().MirrorplexInProgress();
    }, [] {
        ConsoleIdle = true;
        LeaveBusy();
    });
}

void RemoteConsoleForm::c3dScan_Click() {
    const int row = GridJukeboxes->Row();
    if (row < 1 && NumberOfSelectedJukeboxes == 0) return;
    EnterBusy();
    RunHandler(kFormName, "c3dScan_Click", [this, row] {
        // With no current row the first one is used; the test above has made sure that something
        // is selected.
        const int current = row >= 1 ? row : 1;
        const auto shelves = static_cast<std::int16_t>(std::stoi(GridJukeboxes->Text(current, 5)));
        const auto jukebox = static_cast<std::int16_t>(std::stoi(GridJukeboxes->Text(current, 4)));
        // Set before the scan starts, so that the timer's scan step does not return early while
        // the call below is running.
        ScanInProgress = true;
        LeaveBusy();
        Scan().ScanShelvesForSingleJukebox(jukebox, shelves, ServerName());
        EnterBusy();
    }, [this] {
        // Runs at the end of the click and replaces the true set above with the tracker's answer;
        // the buttons are set after it.
        ScanInProgress = Scan().ScanInProgress();
        SetJukeboxButtonsEnabledMode();
        LeaveBusy();
    });
}

// Works on the current jukebox only; marks play no part.
void RemoteConsoleForm::c3dDiagnostics_Click() {
    const int row = GridJukeboxes->Row();
    if (row < 1) return;
    EnterBusy();
    RunHandler(kFormName, "c3dDiagnostics_Click", [this, row] {
        // The dialog is given VolumesSide, through which it reaches this window. It lives on the
        // stack, so it is gone when the handler ends.
        frmJbDiag diag(Volumes(), nullptr, this);
        diag.ServerIndex = fw::kServer;
        diag.JukeboxIndex = static_cast<std::int16_t>(std::stoi(GridJukeboxes->Text(row, 1)));
        if (!diag.Form_Load()) return;
        // The same pairing as in the mirror dialog: not busy while it is open, busy again before
        // the closing LeaveBusy.
        LeaveBusy();
        diag.exec();
        EnterBusy();
    }, [] { LeaveBusy(); });
}

}  // namespace nimbrel::console
