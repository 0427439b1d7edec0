// nimbrel-bindery: offers OLE16NWC.OLE16NWBinderyCalls on the session bus
// for workstations without the NetWare library. Started by bus activation
// or by hand; it ends when its last object is released or its bus ends.
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>

#include "common/command_line.h"
#include "platform/bindery_calls.h"
#include "platform/network_client.h"
#include "platform/qt/bus_watch.h"
#include "platform/qt/dbus_automation.h"

namespace {

constexpr const char* kUsage =
    "Usage: nimbrel-bindery [--stay]\n"
    "Offers OLE16NWC.OLE16NWBinderyCalls on the session bus, for workstations\n"
    "without the NetWare library. The bus starts it when a program asks for the\n"
    "name; it ends when its last object is released, and when the bus ends.\n"
    "\n"
    "Options:\n"
    "  --stay     keep running when the last object is released\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Environment:\n"
    "  NIMBREL_PROVIDER_SOCKET  the network provider socket (else ProviderSocket\n"
    "             of section [Network] in mavren.ini)\n"
    "  NIMBREL_CONFIG_DIR  folder of the settings file mavren.ini\n";

}  // namespace

int main(int argc, char** argv) {
    if (auto status = nimbrel::AnswerHelpOrVersion(argc, argv, "nimbrel-bindery", kUsage)) return *status;
    bool stay = argc > 1 && std::strcmp(argv[1], "--stay") == 0;
    QCoreApplication app(argc, argv);
    nimbrel::platform::DBusAutomationServer server;
    const auto configuration = nimbrel::platform::ReadNetworkConfiguration();
    if (!server.RegisterClass(nimbrel::platform::kBinderyCallsProgId, [configuration] {
            return std::make_unique<nimbrel::platform::BinderyCalls>(configuration);
        })) {
        std::fprintf(stderr, "nimbrel-bindery: cannot register %s on the session bus\n",
                     nimbrel::platform::kBinderyCallsProgId);
        return 1;
    }
    if (!stay) {
        server.onInstanceCountChanged = [](int count) {
            if (count == 0) QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        };
    }
    // With its bus gone nobody can reach it again: also with --stay.
    nimbrel::platform::WatchBusConnection(QDBusConnection::sessionBus(), &app, [] {
        std::fprintf(stderr, "nimbrel-bindery: the session bus is gone; ending\n");
        QCoreApplication::quit();
    });
    return app.exec();
}
