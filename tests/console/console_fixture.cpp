#include "tests/console/console_fixture.h"

#include <cstdlib>
#include <sstream>

#include "common/texts.h"
#include "common/trace.h"
#include "console/texts_table.h"
#include "netmgt/channel.h"
#include "netmgt/server_table.h"
#include "network/console_connect.h"
#include "network/workstation_connection.h"

namespace nimbrel::testing {

std::function<std::string()> ConsoleWorld::addressSource;

void ConsoleWorld::UseLoopbackAddress() {
    addressSource = [] { return std::string("127.0.0.1"); };
}

ConsoleWorld::ConsoleWorld(const std::vector<std::string>& daemonArgs) : daemonArgs_(daemonArgs) {
    const std::string root = folder_.path().toStdString();
    ::setenv("NIMBREL_CONFIG_DIR", (root + "/config").c_str(), 1);
    daemon_ = std::make_unique<Daemon>(root, daemonArgs);
    ::setenv("NIMBREL_NETWORK_CLIENT", "sim", 1);
    ::setenv("NIMBREL_PROVIDER_SOCKET", daemon_->ProviderSocket().c_str(), 1);
    ::setenv("NIMBREL_SHARES_ROOT", daemon_->SharesRoot().c_str(), 1);
    // No NetWare library: the console finds itself by its address.
    ::setenv("NIMBREL_NWCALLS", "/nonexistent/libnimbrel_nwcalls.so", 1);
    InstallTextTable(console::CorvaneTexts());
    UseLoopbackAddress();
    SetWorkstationAddressSource([] { return addressSource ? addressSource() : std::string(); });
}

ConsoleWorld::~ConsoleWorld() { SetWorkstationAddressSource(nullptr); }

void ConsoleWorld::RestartServer() {
    daemon_.reset();
    daemon_ = std::make_unique<Daemon>(folder_.path().toStdString(), daemonArgs_);
}

std::vector<std::string> ConsoleWorld::ControlLines(const std::string& command) const {
    std::istringstream in(Control(command));
    std::vector<std::string> lines;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line))
        if (!line.empty()) lines.push_back(line);
    return lines;
}

std::unique_ptr<OpenConsole> StartConsole(const std::string& server, std::int16_t protocol, const std::string& user,
                                          const std::string& password) {
    auto open = std::make_unique<OpenConsole>();
    OpenConsole* raw = open.get();
    open->object = std::make_unique<console::RemoteConsole>([raw] { ++raw->ended; }, true);
    open->object->ConsoleStart(server, protocol, user, password);
    return open;
}

}  // namespace nimbrel::testing
