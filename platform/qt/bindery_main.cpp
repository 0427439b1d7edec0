// nimbrel-bindery: offers OLE16NWC.OLE16NWBinderyCalls on the session bus
// for workstations without the NetWare library. Started by bus activation
// or by hand; it ends when its last object is released.
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/bindery_calls.h"
#include "platform/network_client.h"
#include "platform/qt/dbus_automation.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("usage: nimbrel-bindery [--stay]\n"
                        "Offers OLE16NWC.OLE16NWBinderyCalls on the session bus. The provider socket comes from\n"
                        "NIMBREL_PROVIDER_SOCKET or ProviderSocket of section [Network] in mavren.ini.\n"
                        "--stay  keep running when the last object is released.\n");
            return 0;
        }
    }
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
    return app.exec();
}
