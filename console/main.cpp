// Corvane, the remote console. It runs only as the automation server of
// Corvane.RemoteConsole: started with /Automation (as bus activation does).
#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>

#include "common/qt/qt_ui.h"
#include "common/texts.h"
#include "common/trace.h"
#include "common/version.h"
#include "console/remote_console.h"
#include "common/long_action.h"
#include "console/texts_table.h"
#include "datagram/workstation_address.h"
#include "network/workstation_connection.h"
#include "platform/install_layout.h"
#include "platform/qt/bus_watch.h"
#include "platform/qt/dbus_automation.h"

namespace {

// Ends the process once no action is on the stack: a load ended from outside
// still waits for its current request, and a quit would be refused while its
// window may not close, so the end is asked again until it can happen.
void EndWhenIdle() {
    if (nimbrel::ActionRunning()) {
        QTimer::singleShot(250, qApp, &EndWhenIdle);
        return;
    }
    QCoreApplication::exit(0);
}

bool HasArgument(int argc, char** argv, const char* wanted) {
    for (int i = 1; i < argc; ++i)
        if (strcasecmp(argv[i], wanted) == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (HasArgument(argc, argv, "--help")) {
        std::printf("usage: Corvane /Automation\n"
                    "The Nimbrel remote console. It is opened from Quillon (its Console button), which\n"
                    "creates the bus object Corvane.RemoteConsole; the session bus starts Corvane with\n"
                    "/Automation for it. Started by hand without /Automation it ends at once.\n"
                    "  --help     this text\n"
                    "  --version  the suite version\n");
        return 0;
    }
    if (HasArgument(argc, argv, "--version")) {
        std::printf("Corvane %s\n", nimbrel::SuiteVersion());
        return 0;
    }
    if (!HasArgument(argc, argv, "/Automation")) {
        std::fprintf(stderr, "Corvane: the remote console is opened from Quillon (Console button); it does not run on its own.\n");
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName("Corvane");
    QApplication::setQuitOnLastWindowClosed(false);
    nimbrel::SelectTextBank();
    nimbrel::InstallTextTable(nimbrel::console::CorvaneTexts());
    nimbrel::FollowTextBankInQt();
    nimbrel::ProgramIdentity identity;
    identity.exeName = "Corvane";
    identity.programFolder = QApplication::applicationDirPath().toStdString();
    identity.installed = !nimbrel::platform::RunsFromBuildTree(identity.programFolder);
    nimbrel::SetProgramIdentity(identity);
    nimbrel::QtUserInterface ui;
    nimbrel::SetWorkstationAddressSource([] { return nimbrel::datagram::GetWorkstationAddress(); });

    // The one call the console makes is the caller's RemoteConsole at the
    // end: a caller that stopped answering must not hold the end for long.
    nimbrel::platform::DBusAutomationFactory factory(QDBusConnection::sessionBus(), 10000);
    nimbrel::platform::SetAutomationFactory(&factory);
    nimbrel::platform::DBusAutomationServer server;
    // The bus reply of the last call must leave before the process does.
    auto endProcess = [] { QTimer::singleShot(250, qApp, &EndWhenIdle); };
    // One console per process (the server table and the console's state are
    // the process's): the bus starts a new Corvane for each console.
    if (!server.RegisterClass(nimbrel::console::kProgId, [endProcess] {
            return std::make_unique<nimbrel::console::RemoteConsole>(endProcess, true);
        }, true)) {
        std::fprintf(stderr, "Corvane: cannot offer %s on the session bus\n", nimbrel::console::kProgId);
        return 1;
    }
    // The last reference gone ends the console too.
    server.onInstanceCountChanged = [endProcess](int count) {
        if (count == 0) endProcess();
    };
    // Started but never asked for an object: do not linger.
    QTimer::singleShot(120000, &app, [&server, endProcess] {
        if (server.InstanceCount() == 0) endProcess();
    });
    // A console whose bus ended can never be reached or closed by its caller again.
    nimbrel::platform::WatchBusConnection(QDBusConnection::sessionBus(), &app, [endProcess] {
        std::fprintf(stderr, "Corvane: the session bus is gone; closing the console\n");
        nimbrel::console::RemoteConsole::EndAllWithoutBus();
        endProcess();
    });
    const int code = app.exec();
    nimbrel::platform::SetAutomationFactory(nullptr);
    return code;
}
