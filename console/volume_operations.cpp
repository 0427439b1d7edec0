// Dismount, replace and rename on the volumes tab. Each runs with
// ConsoleIdle false, so that the timer's refresh keeps out of it.
#include <QToolButton>

#include <algorithm>
#include <cctype>

#include "common/helpers.h"
#include "common/texts.h"
#include "common/trace.h"
#include "common/ui.h"
#include "console/console_grid.h"
#include "console/console_state.h"
#include "console/forwarders.h"
#include "console/handler.h"
#include "console/remote_console_form.h"
#include "console/rename_volume_form.h"
#include "console/volume_columns.h"
#include "console/volumes/mirrorplex_tracker.h"
#include "netmgt/volume_requests.h"

namespace nimbrel::console {

namespace {
// Longer names are cut to this length before they are compared and sent.
constexpr std::size_t kMaxVolumeName = 32;

std::string FailureLine(int result) { return LoadText(1851, {{"|1", std::to_string(result)}}); }
// The leading "0" makes an empty cell 0 where std::stoi alone would throw. "12" gives 12, and "-1"
// gives 0, because reading "0-1" stops at the minus sign.
std::int32_t Number(const std::string& cell) { return std::stoi("0" + cell); }
}  // namespace

bool RemoteConsoleForm::DismountSingleVolume(int row) {
    TraceScope trace(kFormName, "DismountSingleVolume");
    const int a = GridVolumes->FirstDataColumn();
    GridVolumes->SetRow(row);
    const auto v = static_cast<std::int16_t>(Number(GridVolumes->Text(row, kVolumeColumnNumber)));
    if (IsDosOrVirtual(*GridVolumes, row)) return false;
    const std::string name = GridVolumes->Text(row, a + kVolumeColumnName);
    if (fw::NetMgtGetVolumeUsersNo(fw::kServer, v) != 0) {
        Ui().MessageBox(LoadText(1628, {{"|1", name}}), kStyleInformation, "");
        return false;
    }
    if (Ui().MessageBox(LoadText(1629, {{"|1", name}}) + "\n" + LoadText(1706), kStyleQuestionYesNo | kStyleDefaultSecond, LoadText(kTextAreYouSure)) !=
        kAnswerYes)
        return false;
    const std::string jukebox = GridVolumes->Text(row, kVolumeColumnJukebox);  // "-1": not in a jukebox
    const std::int32_t j = jukebox == "-1" ? 0 : Number(jukebox);
    // Only a disc on a shelf goes back through the jukebox.
    if (j > 0 && Number(GridVolumes->Text(row, kVolumeColumnShelf)) > 0) {
        const std::int16_t result =
            fw::NetMgtJBDismountVolume(fw::kServer, j, Number(GridVolumes->Text(row, kVolumeColumnShelf)), v);
        if (result == 0) HandleJukeboxAccordingToScreens(static_cast<std::int16_t>(j));
        else Ui().MessageBox(LoadText(1630) + "\n" + FailureLine(result), kStyleExclamation, "");
    } else {
        std::int16_t busy = (MirrorplexInProgress && Mirrorplex().MirrorplexVolume() == v) ? -1 : 0;
        std::int16_t result = fw::NetMgtDismountVolume(fw::kServer, v, 0, busy);
        // The request's own check only looks at a volume being copied; one the
        // server refused (it came into use meanwhile) still answers its name.
        if (result != 100 && !NetMgt_GetVolumeName(fw::kServer, v).empty()) result = 100;
        if (result == 100) {
            Ui().MessageBox(LoadText(1630) + "\n" + FailureLine(result), kStyleExclamation, "");
            return false;
        }
    }
    if (GridVolumes->IsMarked(row)) GridVolumes->SetMarked(row, false);
    GridVolumes->removeRow(row - 1);
    NumberOfSelectedVolumes = static_cast<std::int16_t>(GridVolumes->MarkedCount());
    return true;
}

// Dismounts the marked volumes, or the current one when there are no marks. Each volume brings its
// own question, so a No to one does not stop the others.
void RemoteConsoleForm::c3dDismount_Click() {
    if (GridVolumes->Row() < 1 && GridVolumes->MarkedCount() == 0) return;
    EnterBusy();
    ConsoleIdle = false;
    RunHandler(kFormName, "c3dDismount_Click", [this] {
        if (GridVolumes->MarkedCount() > 0) {
            // From the last row up: rows go as they are dismounted.
            for (int row = GridVolumes->Rows() - 1; row >= 1; --row)
                if (GridVolumes->IsMarked(row)) DismountSingleVolume(row);
        } else {
            DismountSingleVolume(GridVolumes->Row());
        }
        NumberOfSelectedVolumes = static_cast<std::int16_t>(GridVolumes->MarkedCount());
    }, [this] {
        // The closing steps set the buttons from the rows that are left, whichever way the action
        // ended.
        ConsoleIdle = true;
        SetVolumeButtonsEnabledMode();
        GridVolumes->SignedAllGridRow();
        UpdateStatusLine();  // rows went
        LeaveBusy();
    });
}

// The row must have passed IsDiscOnShelf: for a volume outside a jukebox the cell holds "-1",
// which Number turns into 0, and that names no jukebox.
bool RemoteConsoleForm::ReplaceSingleVolume(std::int16_t v, int row) {
    TraceScope trace(kFormName, "ReplaceSingleVolume");
    const int a = GridVolumes->FirstDataColumn();
    const std::string name = GridVolumes->Text(row, a + kVolumeColumnName);
    // As with dismounting, a volume in use is turned down before the question.
    if (fw::NetMgtGetVolumeUsersNo(fw::kServer, v) != 0) {
        Ui().MessageBox(LoadText(1631, {{"|1", name}}), kStyleExclamation, "");
        return false;
    }
    if (Ui().MessageBox(LoadText(1632, {{"|1", name}}) + "\n" + LoadText(1707), kStyleQuestionYesNo | kStyleDefaultSecond, LoadText(kTextAreYouSure)) !=
        kAnswerYes)
        return false;
    const auto j = static_cast<std::int16_t>(Number(GridVolumes->Text(row, kVolumeColumnJukebox)));
    const std::int16_t result =
        fw::NetMgtJBReplaceVolume(fw::kServer, j, Number(GridVolumes->Text(row, kVolumeColumnShelf)), v);
    if (result == 0) HandleJukeboxAccordingToScreens(j);
    else Ui().MessageBox(LoadText(1633) + "\n" + FailureLine(result), kStyleExclamation, "");
    return true;
}

void RemoteConsoleForm::c3dReplace_Click() {
    if (GridVolumes->Row() < 1 && GridVolumes->MarkedCount() == 0) return;
    EnterBusy();
    ConsoleIdle = false;
    RunHandler(kFormName, "c3dReplace_Click", [this] {
        const int marks = GridVolumes->MarkedCount();
        int row = 0;
        if (marks == 0) {
            row = GridVolumes->Row();
            if (IsDosOrVirtual(*GridVolumes, row)) return;
        } else if (marks == 1) {
            row = GridVolumes->MarkedRows().front();
        } else {
            Ui().MessageBox(LoadText(1622), kStyleInformation, "");
            return;
        }
        // The button is grey for anything but a disc on a shelf (SetVolumeButtonsEnabledMode).
        if (!IsDiscOnShelf(*GridVolumes, row)) return;
        ReplaceSingleVolume(static_cast<std::int16_t>(Number(GridVolumes->Text(row, kVolumeColumnNumber))), row);
    }, [this] {
        for (int row : GridVolumes->MarkedRows()) GridVolumes->SetMarked(row, false);
        NumberOfSelectedVolumes = 0;
        ConsoleIdle = true;
        SetVolumeButtonsEnabledMode();
        LeaveBusy();
    });
}

void RemoteConsoleForm::c3dRename_Click() {
    if (GridVolumes->Row() < 1 && GridVolumes->MarkedCount() == 0) return;
    EnterBusy();
    ConsoleIdle = false;
    RunHandler(kFormName, "c3dRename_Click", [this] {
        const int a = GridVolumes->FirstDataColumn();
        bool stop = false;
        const int row = TargetVolumeRow(&stop);
        if (stop || row < 1) return;
        if (IsDosOrVirtual(*GridVolumes, row)) return;
        const auto v = static_cast<std::int16_t>(Number(GridVolumes->Text(row, kVolumeColumnNumber)));
        const std::string old = GridVolumes->Text(row, a + kVolumeColumnName);
        if (fw::NetMgtGetVolumeUsersNo(fw::kServer, v) != 0) {
            Ui().MessageBox(LoadText(1618, {{"|1", old}}), kStyleInformation, "");
            return;
        }
        if (!VolumeRowIsFree(row)) return;
        std::string name = RenameVolumeForm::Ask(this);
        if (name == " ") return;
        name = name.substr(0, name.find(':'));
        if (name.size() == 1) {
            Ui().MessageBox(LoadText(1619), kStyleInformation, "");
            return;
        }
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
        if (name.size() > kMaxVolumeName) name.resize(kMaxVolumeName);
        for (int r = 1; r < GridVolumes->Rows(); ++r) {
            std::string cell = GridVolumes->Text(r, a + kVolumeColumnName);
            if (!cell.empty()) cell.pop_back();  // the closing ":"
            if (!name.empty() && cell == name) {
                Ui().MessageBox(LoadText(1620, {{"|1", name}}), kStyleInformation, "");
                return;
            }
        }
        std::string readBack;
        if (fw::NetMgt_VolumeRenameAndCheck(fw::kServer, v, name, readBack) != 0) {
            Ui().MessageBox(LoadText(1621, {{"|1", old}}), kStyleExclamation, "");
            return;
        }
        VolumeRecord record;
        fw::NetMgtGetVolumeInfo(fw::kServer, v, record);
        if (GridVolumes->IsMarked(row)) GridVolumes->SetMarked(row, false);
        VolumeRowOptions options;
        options.hasJukeboxes = NumOfJukeboxes > 0;
        ChangeVolumeGrid(record, *GridVolumes, row, options);
        // The rename's own event must not make the timer refill the list.
        const std::int32_t events = fw::NetMgtGetServerEventCount(fw::kServer);
        if (events == LastEventCount + 1) LastEventCount = events;
        NumberOfSelectedVolumes = 0;
        SetVolumeButtonsEnabledMode();
        GridVolumes->SignedAllGridRow();
    }, [] {
        ConsoleIdle = true;
        LeaveBusy();
    });
}

}  // namespace nimbrel::console
