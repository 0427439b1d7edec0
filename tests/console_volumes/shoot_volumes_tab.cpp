// Screenshot driver (not a test): every tab of the console, the volumes tab
// with and without jukeboxes, the two popups, the input boxes, every dialog
// and both progress windows mid-way, in the English and the Japanese bank,
// saved as PNG files into the folder given, named
// WINDOW-BANK-SCALE[-SUFFIX].png (SCALE from QT_SCALE_FACTOR, 1 unless set).
//   shoot_console_volumes_tab OUTPUT_FOLDER [SUFFIX]
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPixmap>
#include <QTabWidget>
#include <QTimer>

#include <functional>
#include <iostream>

#include "common/texts.h"
#include "console/console_grid.h"
#include "console/remote_console_form.h"
#include "console/rename_volume_form.h"
#include "console/send_message_form.h"
#include "console/volumes/jukebox_diag_form.h"
#include "console/volumes/mirroring_progress_form.h"
#include "console/volumes/mirrorplex_form.h"
#include "console/volumes/mirrorplex_tracker.h"
#include "console/volumes/scan_progress_form.h"
#include "console/volumes/scan_shelves_form.h"
#include "console/volumes/scan_tracker.h"
#include "console/volumes_side.h"
#include "netmgt/jukebox_scan.h"
#include "netmgt/mirror_requests.h"
#include "tests/console_volumes/engine_fixture.h"
#include "tests/console_volumes/share_output_file.h"
#include "tests/console_volumes/volume_texts.h"
#include "tests/ipsetter/qt_scripted_ui.h"

using namespace nimbrel;
using namespace nimbrel::console;

namespace {

// Set by main before each pass and read by Save. The folder and suffix stay fixed for the run,
// while the bank changes between the two passes and keeps their file names apart.
QString folder;
QString suffix;
QString bank;

// Shows the window and runs the pending events first, so that layout and painting are done before
// the grab. With folder out, bank ja, scale 1.5 and suffix new, frmJbDiag becomes
// out/frmJbDiag-ja-1.5-new.png.
void Save(QWidget& w, const QString& name) {
    w.show();
    QApplication::processEvents();
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", "1");
    QString path = folder + "/" + name + "-" + bank + "-" + scale;
    if (!suffix.isEmpty()) path += "-" + suffix;
    path += ".png";
    w.grab().save(path);
    std::cout << path.toStdString() << "\n";
}

// Saves the next modal window the action opens, then closes it.
void SaveModal(const QString& name, const std::function<void()>& open) {
    // The timer has to run before the action starts, because the action stays inside the modal
    // window's own event loop until the window closes. The timeout fires in that loop and looks
    // for the window every 20 ms.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, name] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before Save, which processes events itself; a timer still running could fire
            // again there and save the same window twice.
            timer->stop();
            timer->deleteLater();
            Save(*modal, name);
            modal->close();
        }
    });
    timer->start();
    open();
    if (timer->isActive()) {  // nothing opened
        timer->stop();
        timer->deleteLater();
        std::cerr << "no window for " << name.toStdString() << "\n";
    }
}

void Shoot() {
    {
        // Declared before the form, so the form is destroyed first and never outlives the server
        // it talks to. The block ends this server before the next one starts.
        testing::AuroraInProcess server;
        RemoteConsoleForm form;
        server.Open();
        form.RemoteConsoleFillServerInfo();
        form.SetConsoleCaptions();
        Save(form, "frmRemoteConsole-information");
        form.tabRemoteConsole->setCurrentIndex(RemoteConsoleForm::kTabUsers);
        Save(form, "frmRemoteConsole-users");
        SaveModal("frmUsersVolumes", [&form] {
            form.GridUsers->SetRow(1);
            form.GridUsers->HandleKeyUp(Qt::Key_Return);
        });
        SaveModal("frmSendMessageInputBox", [&form] { SendMessageForm::Ask(&form); });
        form.tabRemoteConsole->setCurrentIndex(RemoteConsoleForm::kTabVolumes);
        form.ArrangeToolbarButtons();
        Save(form, "frmRemoteConsole-jukeboxes");
        SaveModal("frmVolumesUsers", [&form] {
            form.GridVolumes->SetRow(1);  // SYS, in use by the workstation
            form.GridVolumes->HandleKeyUp(Qt::Key_Return);
        });
        SaveModal("frmRenameVolumeInputBox", [&form] { RenameVolumeForm::Ask(&form); });

        frmMirrorplex mirror;
        // The dialog is not run modally here: its input is set, Form_Load is called by hand, and
        // Save shows it.
        mirror.VolumeName = "REFLIB:";
        mirror.Form_Load();
        Save(mirror, "frmMirrorplex");

        // The copy is started on the server first and the tracker is told afterwards. Progress
        // follows the simulator's clock, so 27 seconds pass at once and the picture shows the copy
        // part of the way through.
        NetMgtMirrorVolume(1, 4, kMirrorStart);
        form.Mirrorplex().Started(4, "REFLIB:");
        server.clock.Advance(27000);
        form.Mirrorplex().DisplayMirrorplexProgressBar();
        Save(*form.Mirrorplex().ProgressWindow(), "frmMirroringProgress");
        form.Mirrorplex().CloseForUnload();

        frmScanJukeboxShelves shelves;
        shelves.MaxShelfNumber = 100;
        shelves.JukeboxNumber = 1;
        shelves.Form_Load();
        // Set after Form_Load so that loading cannot overwrite them. Shelves 11 to 30 lie within
        // the 100 given above, and the scan started below uses the same range.
        shelves.findChild<QCheckBox*>("chkRescanJukebox")->setChecked(false);
        shelves.findChild<QLineEdit*>("txtFrom")->setText("11");
        shelves.findChild<QLineEdit*>("txtTo")->setText("30");
        Save(shelves, "frmScanJukeboxShelves");

        NetMgtScanShelves(1, 1, 11, 30);
        form.Scan().InitJBScanForm(1, 11, 30, "AURORA");
        server.clock.Advance(8000);
        form.Scan().ProgressWindow()->RefreshInfo();
        Save(*form.Scan().ProgressWindow(), "frmScanProgress");
        form.Scan().CloseForUnload();
        std::int32_t j = 1;
        // The scan is ended on the server as well as in the console before the swap test starts on
        // the same jukebox.
        NetMgtAbortScan(1, j);

        frmJbDiag diag(form.Volumes(), std::make_unique<testing::ShareOutputFile>(*server.aurora));
        diag.JukeboxIndex = 1;
        diag.Form_Load();
        Save(diag, "frmJbDiag");
        diag.cmdStartTest_Click();
        // The refresh handler is called by hand after each step of the clock, so three polls cover
        // 30 simulated seconds without waiting.
        for (int poll = 0; poll < 3; ++poll) {
            server.clock.Advance(10000);
            diag.TmrRefresh_Timer();
        }
        Save(diag, "frmJbDiag-swap-test-running");
        diag.cmdStopTest_Click();
        form.Unload();
    }
    {
        // This server has no jukeboxes, so the volumes tab is drawn without the jukebox grid.
        testing::AuroraInProcess server("BOREAS");
        RemoteConsoleForm form;
        server.Open();
        form.RemoteConsoleFillServerInfo();
        form.SetConsoleCaptions();
        form.tabRemoteConsole->setCurrentIndex(RemoteConsoleForm::kTabVolumes);
        form.ArrangeToolbarButtons();
        Save(form, "frmRemoteConsole-volumes");
        form.Unload();
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::cerr << "usage: shoot_console_volumes_tab OUTPUT_FOLDER\n";
        return 2;
    }
    folder = argv[1];
    if (argc > 2) suffix = argv[2];
    testing::InstallVolumeTexts();
    testing::QtScriptedUi ui;  // boxes are not part of the pictures
    SetTextBankOffsetForTests(0);
    bank = "en";
    Shoot();
    // Shoot builds all its forms anew, so the second pass takes its captions from the bank chosen
    // here.
    SetTextBankOffsetForTests(kJapaneseBankOffset);
    bank = "ja";
    Shoot();
    return 0;
}
