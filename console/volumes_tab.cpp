// The volumes tab of frmRemoteConsole: filling GridVolumes (with GridJukeboxes
// above it when the server has jukeboxes), marks and buttons, and the users
// popup of a volume. Operations are in volume_operations.cpp, the jukeboxes
// in jukeboxes_tab.cpp, the windows the tab opens in volume_dialogs.cpp.
#include <QLabel>
#include <QToolButton>

#include "common/helpers.h"
#include "common/texts.h"
#include "common/trace.h"
#include "common/ui.h"
#include "common/long_action.h"
#include "common/qt/keep_place.h"
#include "console/console_grid.h"
#include "console/console_state.h"
#include "console/forwarders.h"
#include "console/handler.h"
#include "console/remote_console_form.h"
#include "console/twips.h"
#include "console/user_columns.h"
#include "console/volume_columns.h"
#include "console/volumes/mirrorplex_tracker.h"
#include "console/volumes/volume_walk.h"
#include "console/volumes_side.h"
#include "console/volumes_users_form.h"
#include "netmgt/server_requests.h"

namespace nimbrel::console {

namespace {
// Strips blanks only, at both ends; a text of nothing but blanks becomes empty.
std::string Trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : s.substr(first, s.find_last_not_of(' ') - first + 1);
}
}  // namespace

// The grid toggles a mark on its own; the row being copied must not keep one.
void RemoteConsoleForm::UnmarkCopyingRows() {
    for (int row : GridVolumes->MarkedRows())
        if (VolumeRowShowsACopy(row)) GridVolumes->SetMarked(row, false);
}

// A row the server flagged as being copied stays unmarkable until the list is
// read again, also when the tracker follows another copy or has let go of it.
bool RemoteConsoleForm::VolumeRowShowsACopy(int row) const {
    return RowKind(*GridVolumes, row) == VolumeKind::Copying || VolumeRowIsCopying(row);
}

void RemoteConsoleForm::RefreshVolumesList() {
    TraceScope trace(kFormName, "RefreshVolumesList");
    if (!ConsoleIdle) return;
    {
        // The places and the volume marks follow the volume names and jukebox numbers.
        ConsoleGrid& volumes = *GridVolumes;
        qt::KeepPlace volumesPlace(
            &volumes, qt::KeyColumn(&volumes, volumes.FirstDataColumn() + kVolumeColumnName),
            [&volumes](int row) { return volumes.IsMarked(row + 1); },
            [&volumes](int row, bool marked) { volumes.SetMarked(row + 1, marked); });
        qt::KeepPlace jukeboxesPlace(GridJukeboxes, qt::KeyColumn(GridJukeboxes, 1));
        GridVolumes->SetRows(1);
        NumberOfSelectedVolumes = 0;
        GridJukeboxes->SetRows(1);
        NumberOfSelectedJukeboxes = 0;
        SelectedJukeboxesIndexesCollection.clear();
        RemoteConsoleFillVolumesList();
        GridVolumes->Resort();
    }
    UnmarkCopyingRows();
    NumberOfSelectedVolumes = static_cast<std::int16_t>(GridVolumes->MarkedCount());
    GridVolumes->SignedAllGridRow();
    GridJukeboxes->SignedAllGridRow();
    SetVolumeButtonsEnabledMode();
    UpdateStatusLine();
}

void RemoteConsoleForm::LayOutVolumeGrids() {
    // From here on the sizes are set by hand, which is only done while the window is not showing.
    if (isVisible()) return;  // the tab's layout places them
    // GridVolumes ends where GridUsers ends; with jukeboxes it starts below them.
    if (volumeGridsTop_ < 0) volumeGridsTop_ = GridJukeboxes->y();
    // The lower edge stays fixed and only the top moves. With a top of 100, a GridUsers height of
    // 400, a GridJukeboxes height of 120 and a gap of 2 pixels, GridVolumes starts at 222 and is
    // 278 high.
    const int bottom = volumeGridsTop_ + GridUsers->height();
    int top = volumeGridsTop_;
    if (NumOfJukeboxes > 0) top = GridJukeboxes->y() + GridJukeboxes->height() + Px(30);
    GridVolumes->setGeometry(GridVolumes->x(), top, GridVolumes->width(), bottom - top);
}

void RemoteConsoleForm::RemoteConsoleFillVolumesList() {
    TraceScope trace(kFormName, "RemoteConsoleFillVolumesList");
    LongAction fill(windowTitle().toStdString(), LongAction::Stoppable);
    IgnoringErrors([this] { SetJukeboxGridInitializationProperties(); });
    SetVolumeGridInitializationProperties(*GridVolumes);
    GridVolumes->SetHeader(0, " ");  // the mark column has no title
    LayOutVolumeGrids();
    // Whether the jukebox buttons belong on the toolbar is known only now.
    if (tabRemoteConsole->currentIndex() == kTabVolumes) SetOperationButtonsForTab(kTabVolumes);
    ArrangeToolbarButtons();
    if (NumOfJukeboxes < 1) JukeboxesListStale = false;
    else IgnoringErrors([this] { RemoteConsoleFillJukeboxesList(); });

    FoundedVolumesCounter = 0;
    const bool jukeboxes = NumOfJukeboxes > 0;
    // The rows reach the grid's views in batches while events run between the pages.
    ConsoleGrid::AddingRows adding(*GridVolumes);
    IgnoringErrors([this, jukeboxes] {
        WalkVolumeList(
            fw::kServer, LastServerInformation.MountedVolumes,
            [this, jukeboxes](const VolumeRecord& v) {
                VolumeRowOptions options;
                options.hasJukeboxes = jukeboxes;
                const int row = AddVolumeToGrid(v, *GridVolumes, options);
                ++FoundedVolumesCounter;
                // A copy already running when the console looks: follow it.
                if (row > 0 && (v.VolumeFlags & 0x40)) {
                    Mirrorplex().SetMirrorProgressRefreshInterval(MirrorProgressRefreshInterval);
                    Mirrorplex().PickUp(v.VolumeNumber,
                                        GridVolumes->Text(row, GridVolumes->FirstDataColumn() + kVolumeColumnName));
                    MirrorplexInProgress = Mirrorplex().MirrorplexInProgress();
                }
            },
            [] { Ui().DoEvents(); });
    });
    VolumesListStale = false;
    IgnoringErrors([this] { LastEventCount = fw::NetMgtGetServerEventCount(fw::kServer); });
    if (GridVolumes->Rows() > 1) {
        GridVolumes->SetRow(1);
        SetVolumeButtonsEnabledMode();
        GridVolumes->SignedAllGridRow();
    } else {
        SetVolumeButtonsEnabledMode();
    }
    NoteRefresh();
    fill.Finish(FoundedVolumesCounter);
}

// The copy the tracker follows, not the row's words, says which row is copied.
bool RemoteConsoleForm::VolumeRowIsCopying(int row) const {
    if (!MirrorplexInProgress) return false;
    const auto& mirror = const_cast<RemoteConsoleForm*>(this)->Mirrorplex();
    return std::stoi("0" + GridVolumes->Text(row, kVolumeColumnNumber)) == mirror.MirrorplexVolume();
}

bool RemoteConsoleForm::VolumeRowIsFree(int row) const {
    return !VolumeRowIsCopying(row) && GridVolumes->Text(row, kVolumeColumnAux) == "0";
}

// The row an operation acts on: the only marked row, else the current one;
// *stop with two or more marks.
int RemoteConsoleForm::TargetVolumeRow(bool* stop) const {
    *stop = false;
    const int marks = GridVolumes->MarkedCount();
    if (marks >= 2) {
        *stop = true;
        return 0;
    }
    if (marks == 1) {
        const auto rows = GridVolumes->MarkedRows();
        if (rows.empty()) *stop = true;
        return rows.empty() ? 0 : rows.front();
    }
    return GridVolumes->Row();
}

void RemoteConsoleForm::SetVolumeButtonsEnabledMode() {
    const bool p = MirrorplexInProgress;
    const int current = GridVolumes->Row();
    const int marks = GridVolumes->MarkedCount();
    if (current >= 1 && !IsDosOrVirtual(*GridVolumes, current)) {
        if (marks <= 1) {
            bool stop = false;
            int target = TargetVolumeRow(&stop);
            if (target < 1) target = current;
            const bool copying = VolumeRowIsCopying(target);
            c3dDismount->setEnabled(!copying);
            // Only a disc on a shelf can be replaced; anything else gets a grey button.
            c3dReplace->setEnabled(!copying && IsDiscOnShelf(*GridVolumes, target));
            c3dRename->setEnabled(VolumeRowIsFree(target));
            // A slave, a copy being made and a copy held are no source of a Mirrorplex.
            const auto kind = RowKind(*GridVolumes, target);
            c3dMirror->setEnabled(!p && kind != VolumeKind::Slave && kind != VolumeKind::Copying &&
                                  kind != VolumeKind::Held);
        } else {
            c3dDismount->setEnabled(true);
            c3dReplace->setEnabled(false);
            c3dRename->setEnabled(false);
            c3dMirror->setEnabled(false);
        }
    } else if (marks == 0) {
        c3dDismount->setEnabled(false);
        c3dReplace->setEnabled(false);
        c3dRename->setEnabled(false);
        c3dMirror->setEnabled(false);
    }
}

void RemoteConsoleForm::SignUnsignVolumeItem() {
    TraceScope trace(kFormName, "SignUnsignVolumeItem");
    const int row = GridVolumes->Row();
    if (GridVolumes->currentColumn() == 0 && row >= 1 && GridVolumes->HasPicture(row)) {
        if (GridVolumes->IsMarked(row) || !VolumeRowShowsACopy(row)) GridVolumes->ToggleMark(row);
    }
    NumberOfSelectedVolumes = static_cast<std::int16_t>(GridVolumes->MarkedCount());
    SetVolumeButtonsEnabledMode();
    GridVolumes->SignedAllGridRow();
}


void RemoteConsoleForm::GridVolumes_MouseUp(Qt::MouseButton button, int y) {
    EnterBusy();
    RunHandler(kFormName, "GridVolumes_MouseUp", [this, button, y] {
        GridVolumes->HandleMouseUp(button, y);
        UnmarkCopyingRows();
        NumberOfSelectedVolumes = static_cast<std::int16_t>(GridVolumes->MarkedCount());
        SetVolumeButtonsEnabledMode();
    }, [] { LeaveBusy(); });
}

void RemoteConsoleForm::GridVolumes_KeyUp(int key) {
    RunHandler(kFormName, "GridVolumes_KeyUp", [this, key] {
        GridVolumes->HandleKeyUp(key);
        UnmarkCopyingRows();
        NumberOfSelectedVolumes = static_cast<std::int16_t>(GridVolumes->MarkedCount());
        SetVolumeButtonsEnabledMode();
    });
}

void RemoteConsoleForm::GridVolumes_DblClick() {
    const int row = GridVolumes->Row();
    if (row < 1 || GridVolumes->LastButton() != Qt::LeftButton || GridVolumes->LastClickedRow() < 1) return;
    EnterBusy();
    RunHandler(kFormName, "GridVolumes_DblClick", [this, row] {
        const int a = GridVolumes->FirstDataColumn();
        const auto volume = static_cast<std::int16_t>(std::stoi("0" + GridVolumes->Text(row, kVolumeColumnNumber)));
        const std::string name = GridVolumes->Text(row, a + kVolumeColumnName);
        const std::int16_t users = fw::NetMgtGetVolumeUsersNo(fw::kServer, volume);
        if (users == 0) {
            Ui().MessageBox(LoadText(1599, {{"|1", name}}), kStyleInformation, "");
            return;
        }
        VolumesUsersForm popup(this);
        const std::string caption = LoadText(1598, {{"|1", Trimmed(name)}});
        if (!caption.empty()) popup.setWindowTitle(QString::fromStdString(caption));
        ConsoleGrid& grid = *popup.GridVolmesUsers;
        SetUserGridInitializationProperties(grid);
        {
            LongAction fill(popup.windowTitle().toStdString(), LongAction::Stoppable);
            ConsoleGrid::AddingRows adding(grid);
            for (int i = 1; i <= users && !ActionStopped(); ++i) {
                Ui().DoEvents();
                ActionRows(i - 1, users);
                ConnectionRecord record;
                fw::NetMgtGetVolumeUsersInfo(fw::kServer, volume, static_cast<std::int16_t>(i), record);
                AddUserToGrid(record, grid, UserConnectionID);
            }
        }
        GridVolumes->PlacePopup(&popup, &grid);
        LeaveBusy();
        popup.exec();
        EnterBusy();
    }, [] { LeaveBusy(); });
}

}  // namespace nimbrel::console
