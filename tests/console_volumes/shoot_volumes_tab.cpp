// Screenshot driver (not a test): the volumes tab with and without
// jukeboxes, every dialog and both progress windows mid-way, in the English
// and the Japanese bank, saved as PNG files into the folder given.
//   shoot_console_volumes_tab OUTPUT_FOLDER
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPixmap>
#include <QTabWidget>

#include <iostream>

#include "common/texts.h"
#include "console/remote_console_form.h"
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

QString folder;

void Save(QWidget& w, const QString& name) {
    w.show();
    QApplication::processEvents();
    const QString path = folder + "/" + name + ".png";
    w.grab().save(path);
    std::cout << path.toStdString() << "\n";
}

void Shoot(const char* bank) {
    {
        testing::AuroraInProcess server;
        RemoteConsoleForm form;
        server.Open();
        form.RemoteConsoleFillServerInfo();
        form.SetConsoleCaptions();
        form.tabRemoteConsole->setCurrentIndex(RemoteConsoleForm::kTabVolumes);
        form.ArrangeToolbarButtons();
        Save(form, QString("volumes-tab-jukeboxes-%1").arg(bank));

        frmMirrorplex mirror;
        mirror.VolumeName = "REFLIB:";
        mirror.Form_Load();
        Save(mirror, QString("frmMirrorplex-%1").arg(bank));

        NetMgtMirrorVolume(1, 4, kMirrorStart);
        form.Mirrorplex().Started(4, "REFLIB:");
        server.clock.Advance(27000);
        form.Mirrorplex().DisplayMirrorplexProgressBar();
        Save(*form.Mirrorplex().ProgressWindow(), QString("frmMirroringProgress-%1").arg(bank));
        form.Mirrorplex().CloseForUnload();

        frmScanJukeboxShelves shelves;
        shelves.MaxShelfNumber = 100;
        shelves.JukeboxNumber = 1;
        shelves.Form_Load();
        shelves.findChild<QCheckBox*>("chkRescanJukebox")->setChecked(false);
        shelves.findChild<QLineEdit*>("txtFrom")->setText("11");
        shelves.findChild<QLineEdit*>("txtTo")->setText("30");
        Save(shelves, QString("frmScanJukeboxShelves-%1").arg(bank));

        NetMgtScanShelves(1, 1, 11, 30);
        form.Scan().InitJBScanForm(1, 11, 30, "AURORA");
        server.clock.Advance(8000);
        form.Scan().ProgressWindow()->RefreshInfo();
        Save(*form.Scan().ProgressWindow(), QString("frmScanProgress-%1").arg(bank));
        form.Scan().CloseForUnload();
        std::int32_t j = 1;
        NetMgtAbortScan(1, j);

        frmJbDiag diag(form.Volumes(), std::make_unique<testing::ShareOutputFile>(*server.aurora));
        diag.JukeboxIndex = 1;
        diag.Form_Load();
        Save(diag, QString("frmJbDiag-%1").arg(bank));
        diag.cmdStartTest_Click();
        for (int poll = 0; poll < 3; ++poll) {
            server.clock.Advance(10000);
            diag.TmrRefresh_Timer();
        }
        Save(diag, QString("frmJbDiag-swap-test-running-%1").arg(bank));
        diag.cmdStopTest_Click();
        form.Unload();
    }
    {
        testing::AuroraInProcess server("BOREAS");
        RemoteConsoleForm form;
        server.Open();
        form.RemoteConsoleFillServerInfo();
        form.SetConsoleCaptions();
        form.tabRemoteConsole->setCurrentIndex(RemoteConsoleForm::kTabVolumes);
        form.ArrangeToolbarButtons();
        Save(form, QString("volumes-tab-no-jukeboxes-%1").arg(bank));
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
    testing::InstallVolumeTexts();
    testing::QtScriptedUi ui;  // boxes are not part of the pictures
    SetTextBankOffsetForTests(0);
    Shoot("en");
    SetTextBankOffsetForTests(kJapaneseBankOffset);
    Shoot("ja");
    return 0;
}
