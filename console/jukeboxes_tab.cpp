// GridJukeboxes on the volumes tab: shown only for a server with jukeboxes,
// one row per changer; the Mount button and the relay of the server's dialog
// screens during jukebox operations.
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>

#include "common/helpers.h"
#include "common/texts.h"
#include "common/trace.h"
#include "common/ui.h"
#include "console/console_grid.h"
#include "console/console_state.h"
#include "console/forwarders.h"
#include "console/handler.h"
#include "console/remote_console_form.h"
#include "console/twips.h"
#include "console/volume_columns.h"
#include "console/volumes/jukebox_rows.h"
#include "netmgt/server_requests.h"

namespace nimbrel::console {

namespace {
// Columns 1 to 3 show number, model and configuration. Columns 4 to 6 are hidden and carry number,
// shelves and changer bit as row data; column 0 is the hidden mark.
constexpr int kColumns = 7;
constexpr int kNumberWidthTwips = 360;
// A server that keeps saying "more volumes follow" must not hold the console.
constexpr int kMostVolumesOfOneDisc = 64;
}  // namespace

// Has to run before RemoteConsoleFillJukeboxesList, whose loop is bounded by the NumOfJukeboxes
// set here. With a count of 0 the grid stays hidden and its columns are left alone.
void RemoteConsoleForm::SetJukeboxGridInitializationProperties() {
    TraceScope trace(kFormName, "SetJukeboxGridInitializationProperties");
    GridJukeboxes->hide();
    // Bit 0 of Features decides whether the server is asked at all; without it the count is 0 and
    // no request goes out.
    NumOfJukeboxes = (LastServerInformation.Features & 1) ? fw::NetMgtGetNumOfJukeboxes(fw::kServer) : 0;
    if (NumOfJukeboxes == -1) {
        Ui().MessageBox(LoadText(1586), kStyleExclamation, "");
        NumOfJukeboxes = 0;
    }
    if (NumOfJukeboxes < 0) NumOfJukeboxes = 0;
    if (NumOfJukeboxes == 0) return;
    GridJukeboxes->show();
    GridJukeboxes->SetColumnCount(kColumns);
    const int ids[] = {1583, 1584, 1585};
    for (int i = 0; i < 3; ++i) GridJukeboxes->SetHeader(1 + i, LoadText(ids[i]));
    GridJukeboxes->SetHeader(0, " ");
    // The mark column is there but too narrow to see or click: hidden, so no
    // stray click marks a row and no screen reader meets an empty cell.
    GridJukeboxes->HideColumn(0);
    // The number column is as wide as the design gives it, or as its caption
    // needs in the bank ("番号").
    const int numberPx = std::max(Px(kNumberWidthTwips), GridJukeboxes->horizontalHeader()->sectionSizeHint(1));
    // What is left for model and configuration, the scroll bar's room kept free even when it is
    // not showing. Width 400, frame 1, bar 16 and number 24 leave 358: the model gets 119 and the
    // configuration 239, so the rounding remainder goes to the last column and no pixel is lost.
    const int rest = GridJukeboxes->width() - 2 * GridJukeboxes->frameWidth() -
                     GridJukeboxes->verticalScrollBar()->sizeHint().width() - numberPx;
    GridJukeboxes->setColumnWidth(1, numberPx);
    GridJukeboxes->setColumnWidth(2, rest / 3);
    GridJukeboxes->setColumnWidth(3, rest - rest / 3);
    for (int c = 4; c < kColumns; ++c) GridJukeboxes->HideColumn(c);
}

void RemoteConsoleForm::RemoteConsoleFillJukeboxesList() {
    TraceScope trace(kFormName, "RemoteConsoleFillJukeboxesList");
    const QFontMetrics metrics(GridJukeboxes->font());
    const int lineHeight = metrics.height();
    const JukeboxWords words = BankJukeboxWords();
    for (std::int16_t n = 1; n <= NumOfJukeboxes; ++n) {
        Ui().DoEvents();
        JukeboxRecord record;
        // A record that cannot be read still gets its row.
        IgnoringErrors([&] { fw::NetMgtGetJukeboxInfo(fw::kServer, n, record); });
        const JukeboxRow r = MakeJukeboxRow(record, n, words);
        const int row = GridJukeboxes->AddRow();
        GridJukeboxes->SetText(row, 1, r.number);
        GridJukeboxes->SetText(row, 2, r.model);
        std::string configuration = r.configuration;
        // The grid shows CR LF as one line break.
        for (std::size_t at; (at = configuration.find("\r\n")) != std::string::npos;) configuration.replace(at, 2, "\n");
        GridJukeboxes->SetText(row, 3, configuration);
        GridJukeboxes->SetText(row, 4, r.number);
        GridJukeboxes->SetText(row, 5, r.shelves);
        GridJukeboxes->SetText(row, 6, r.changerBit);
        if (r.twoLines) {
            // As high as its lines are in the bank's fonts (Japanese glyphs come
            // from a taller face), two lines at the least.
            const QRect text = metrics.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::AlignLeft | Qt::AlignTop,
                                                    QString::fromStdString(configuration));
            GridJukeboxes->setRowHeight(row - 1, std::max(2 * lineHeight, text.height()) + 4);
        }
    }
    FitJukeboxGridToItsRows();
    if (GridJukeboxes->Rows() > 1) GridJukeboxes->SetRow(1);
    SetJukeboxButtonsEnabledMode();
    GridJukeboxes->SignedAllGridRow();
    JukeboxesListStale = false;
}

// The grid keeps its designed height unless its rows need more (a changer
// with many drives takes three lines); past three times that it scrolls.
void RemoteConsoleForm::FitJukeboxGridToItsRows() {
    const int design = Px(kJukeboxGridHeight);
    int rows = GridJukeboxes->horizontalHeader()->height() + 2 * GridJukeboxes->frameWidth();
    for (int r = 0; r < GridJukeboxes->rowCount(); ++r) rows += GridJukeboxes->rowHeight(r);
    GridJukeboxes->setFixedHeight(std::clamp(rows, design, 3 * design));
    LayOutVolumeGrids();
}

// Scan accepts a current row or marks, Diagnostics needs a current row. Mount works on one
// jukebox, so a second mark or a running mount disables it. Call this after each change of row,
// marks or MountInProgress.
void RemoteConsoleForm::SetJukeboxButtonsEnabledMode() {
    c3dScan->setEnabled(GridJukeboxes->Row() >= 1 || NumberOfSelectedJukeboxes > 0);
    c3dMount->setEnabled(NumberOfSelectedJukeboxes < 2 && !MountInProgress);
    c3dDiagnostics->setEnabled(GridJukeboxes->Row() >= 1);
}

// Toggles the current row in the list of marks and keeps the count in step. With marks 2 and 5,
// row 2 current leaves 5 and a count of 1; a second call puts 2 back, now behind 5.
void RemoteConsoleForm::SignUnsignJukeboxItem() {
    const int row = GridJukeboxes->Row();
    if (row < 1) return;
    // The mark column is too narrow to show its picture; the mark is the list's.
    auto& marks = SelectedJukeboxesIndexesCollection;
    const auto at = std::find(marks.begin(), marks.end(), static_cast<std::int16_t>(row));
    if (at != marks.end()) {
        marks.erase(at);
        NumberOfSelectedJukeboxes = static_cast<std::int16_t>(std::max(0, NumberOfSelectedJukeboxes - 1));
    } else {
        marks.push_back(static_cast<std::int16_t>(row));
        ++NumberOfSelectedJukeboxes;
    }
}

void RemoteConsoleForm::GridJukeboxes_MouseUp(Qt::MouseButton button, int y) {
    RunHandler(kFormName, "GridJukeboxes_MouseUp", [this, button, y] {
        if (button != Qt::LeftButton) return;
        // The grid takes the click first, so that the buttons are judged by the row it leaves
        // current.
        GridJukeboxes->HandleMouseUp(button, y);
        SetJukeboxButtonsEnabledMode();
        GridJukeboxes->SignedAllGridRow();
    });
}

void RemoteConsoleForm::GridJukeboxes_KeyUp(int key) {
    RunHandler(kFormName, "GridJukeboxes_KeyUp", [this, key] {
        if (key == Qt::Key_Space) SignUnsignJukeboxItem();
        // The arrows mark nothing but can move the current row, on which the buttons depend.
        if (key == Qt::Key_Space || key == Qt::Key_Up || key == Qt::Key_Down) {
            SetJukeboxButtonsEnabledMode();
            GridJukeboxes->SignedAllGridRow();
        }
    });
}

std::int16_t RemoteConsoleForm::HandleJukeboxAccordingToScreens(std::int16_t jukeboxNumber) {
    // The qualifier is needed: inside the class the member's name hides the free function.
    return console::HandleJukeboxAccordingToScreens(fw::kServer, jukeboxNumber);
}

void RemoteConsoleForm::c3dMount_Click() {
    if (NumberOfSelectedJukeboxes >= 2 || MountInProgress) return;
    EnterBusy();
    c3dMount->setEnabled(false);
    MountInProgress = true;
    ConsoleIdle = false;
    RunHandler(kFormName, "c3dMount_Click", [this] {
        const int remembered = GridJukeboxes->Row();
        int row = remembered;
        if (NumberOfSelectedJukeboxes == 1) {
            if (SelectedJukeboxesIndexesCollection.empty()) return;
            row = SelectedJukeboxesIndexesCollection.front();
            SelectedJukeboxesIndexesCollection.clear();
            NumberOfSelectedJukeboxes = 0;
        }
        if (row < 1) return;
        const auto j = static_cast<std::int16_t>(std::stoi("0" + GridJukeboxes->Text(row, 4)));
        GridJukeboxes->SetRow(remembered);
        const std::int16_t result = fw::NetMgtJBMountDisc(fw::kServer, j);
        if (result != 0) {
            Ui().MessageBox(LoadText(1851, {{"|1", std::to_string(result)}}), kStyleExclamation, LoadText(1784));
            return;
        }
        HandleJukeboxAccordingToScreens(j);
        VolumeRowOptions options;
        options.hasJukeboxes = true;
        for (int n = 0; n < kMostVolumesOfOneDisc; ++n) {
            std::int32_t volume = 0;
            const std::int32_t more = fw::NetMgtGetJBMountedVolumeIndex(fw::kServer, j, volume);
            VolumeRecord record;
            fw::NetMgtGetVolumeInfo(fw::kServer, static_cast<std::int16_t>(volume), record);
            AddVolumeToGrid(record, *GridVolumes, options);
            if (more <= 0) break;
        }
    }, [this] {
        MountInProgress = false;
        ConsoleIdle = true;
        SetJukeboxButtonsEnabledMode();
        LeaveBusy();
    });
}

}  // namespace nimbrel::console
