// Tarlow, the IP setter.
#include <QApplication>
#include <QIcon>

#include "common/command_line.h"
#include "common/qt/qt_ui.h"
#include "common/texts.h"
#include "ipsetter/main_form.h"
#include "ipsetter/texts_table.h"
#include "platform/udp_settings.h"

namespace {

constexpr const char* kUsage =
    "Usage: Tarlow [OPTION]...\n"
    "Finds the Nimbrel servers of the local network by UDP broadcast, shows them\n"
    "with their names and Ethernet addresses, changes a server's IP address, mask,\n"
    "router, server name and domain name, and reboots it. The options of Qt\n"
    "programs (-platform, -display, -style ...) are accepted as well.\n"
    "\n"
    "Options:\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Environment:\n"
    "  NIMBREL_CONFIG_DIR  folder of the settings file mavren.ini (default:\n"
    "                      $XDG_CONFIG_HOME/nimbrel, else ~/.config/nimbrel)\n"
    "  NIMBREL_DATAGRAM_PORT  datagram port (default 5100)\n"
    "  NIMBREL_BROADCAST_ADDRESS  where requests are broadcast (default\n"
    "                      255.255.255.255)\n"
    "\n"
    "Files:\n"
    "  mavren.ini  settings; section [Datagram] holds Port and BroadcastAddress,\n"
    "              the environment wins over them\n";

// Matches the installed desktop entry and icon, so the desktop shows both.
constexpr const char* kDesktopId = "org.nimbrel.Tarlow";

}  // namespace

int main(int argc, char** argv) {
    // Answered before QApplication exists, so help and version work without a display.
    if (auto status = nimbrel::AnswerHelpOrVersion(argc, argv, nimbrel::ipsetter::kProgramTitle, kUsage))
        return *status;

    // Takes the options Qt knows out of argc and argv, and must exist before any widget is made.
    QApplication app(argc, argv);
    QApplication::setApplicationName(nimbrel::ipsetter::kProgramTitle);
    QApplication::setDesktopFileName(kDesktopId);
    QApplication::setWindowIcon(QIcon::fromTheme(kDesktopId));
    // The texts are installed and the bank selected before the form is built and loaded.
    nimbrel::InstallTextTable(nimbrel::ipsetter::TarlowTexts());
    nimbrel::SelectTextBank();
    nimbrel::FollowTextBankInQt();
    // Declared before the form, so it is destroyed after it.
    nimbrel::QtUserInterface ui;

    nimbrel::ipsetter::MainForm form(nimbrel::platform::ReadDatagramSettings());
    // The code carried by programEnded becomes the result of app.exec() below. QApplication::exit
    // acts only on a running event loop, so a failed load is reported through FormLoad's result
    // instead, as exit status 1, and the window is never shown.
    QObject::connect(&form, &nimbrel::ipsetter::MainForm::programEnded, &app, [&app](int code) { app.exit(code); });
    if (!form.FormLoad()) return 1;
    form.show();
    return app.exec();
}
