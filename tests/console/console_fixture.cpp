/*
 * Runs one simulated server daemon in a temporary folder, points the network client at it through
 * environment variables, and opens consoles on it. The constructor must run before a console
 * starts, since it sets those variables, the texts and the workstation address hook. Dialog
 * watchers are timers owned by the application, which poll from inside a modal dialog's own event
 * loop.
 */
#include "tests/console/console_fixture.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "common/texts.h"
#include "common/trace.h"
#include "common/qt/window_memory.h"
#include "common/settings.h"
#include "console/console_grid.h"
#include "console/texts_table.h"
#include "console/user_columns.h"
#include "netmgt/channel.h"
#include "netmgt/server_table.h"
#include "network/console_connect.h"
#include "network/workstation_connection.h"

namespace nimbrel::testing {

// Looked up again at each request, so a test can swap it while a console is open. An empty
// function yields an empty address.
std::function<std::string()> ConsoleWorld::addressSource;

void ConsoleWorld::UseLoopbackAddress() {
    addressSource = [] { return std::string("127.0.0.1"); };
}

ConsoleWorld::ConsoleWorld(const std::vector<std::string>& daemonArgs) : daemonArgs_(daemonArgs) {
    const std::string root = folder_.path().toStdString();
    ::setenv("NIMBREL_CONFIG_DIR", (root + "/config").c_str(), 1);
    // The socket and shares paths below are asked of the daemon, so it has to exist first.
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
    // Destroyed before the new one is built; a plain assignment would construct the second daemon
    // on the folder while the first still held it.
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

int RowOfUser(console::ConsoleGrid* grid, const std::string& user) {
    // Starts at 1 because row 0 is the heading, which leaves 0 free to mean "not found".
    for (int r = 1; r < grid->Rows(); ++r)
        if (grid->Text(r, 1 + console::kUserColumnName).rfind(user, 0) == 0) return r;
    return 0;
}

namespace {
constexpr const char* kDialogWatcher = "dialogWatcher";
}  // namespace

void StopDialogWatchers() {
    for (QTimer* timer : qApp->findChildren<QTimer*>(kDialogWatcher, Qt::FindDirectChildrenOnly)) delete timer;
}

// The name is kept as a pointer, so it must outlive the timer; a string literal does.
void WhenDialogShows(const char* name, std::function<void(QWidget*)> act) {
    // The application owns it, so a test that ends before it fires leaks nothing.
    auto* timer = new QTimer(qApp);
    timer->setObjectName(kDialogWatcher);
    timer->setInterval(10);
    auto tries = std::make_shared<int>(500);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, name, act, tries] {
        QWidget* modal = QApplication::activeModalWidget();
        const bool found = modal && modal->objectName() == name;
        if (!found && --*tries > 0) return;
        // Stopped before act runs, so act cannot fire again if it lets events through.
        timer->stop();
        timer->deleteLater();
        if (found) act(modal);
    });
    timer->start();
}

std::unique_ptr<OpenConsole> StartConsole(const std::string& server, std::int16_t protocol, const std::string& user,
                                          const std::string& password, bool keepPlace) {
    if (!keepPlace) std::filesystem::remove(std::filesystem::path(SettingsFolder()) / qt::kWindowsFile);
    auto open = std::make_unique<OpenConsole>();
    // The end callback keeps this address; it stays valid because the object lives on the heap
    // while its owner is moved.
    OpenConsole* raw = open.get();
    open->object = std::make_unique<console::RemoteConsole>([raw] { ++raw->ended; }, true);
    open->object->ConsoleStart(server, protocol, user, password);
    return open;
}

}  // namespace nimbrel::testing
