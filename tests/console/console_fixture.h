// One nimbrel-server for the whole test program (frozen clock, default
// scenario unless given), the console's texts, the network client pointed
// at the daemon, and a console opened the way ConsoleStart opens it.
#pragma once

#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>

#include "console/remote_console.h"
#include "tests/console/console_ui.h"
#include "tests/network/system_daemon.h"

class QWidget;
namespace nimbrel::console {
class ConsoleGrid;
}

namespace nimbrel::testing {

class ConsoleWorld {
public:
    explicit ConsoleWorld(const std::vector<std::string>& daemonArgs = {"--freeze-clock"});
    ~ConsoleWorld();

    Daemon& Server() { return *daemon_; }
    std::string Control(const std::string& command) const { return daemon_->Control(command); }
    // The lines after the first of a control answer.
    std::vector<std::string> ControlLines(const std::string& command) const;
    // Stops the simulator (every server leaves the network at once).
    void StopServer() { daemon_->Stop(); }
    // Stops the simulator if it runs and starts it again on the same folder
    // (the servers forget every connection and open file).
    void RestartServer();

    // The workstation's address as the servers see it; a test may replace it.
    static std::function<std::string()> addressSource;
    static void UseLoopbackAddress();

private:
    QTemporaryDir folder_;
    std::vector<std::string> daemonArgs_;
    std::unique_ptr<Daemon> daemon_;
};

// A console object of this process; counts the process ends it asked for.
struct OpenConsole {
    int ended = 0;
    std::unique_ptr<console::RemoteConsole> object;
    console::RemoteConsoleForm* Form() const { return object ? object->Window() : nullptr; }
};

// The row of a users grid that shows a user name (its start); 0 when none.
int RowOfUser(console::ConsoleGrid* grid, const std::string& user);

// Runs act on the next modal window of that name, once it is shown; gives up
// after five seconds.
void WhenDialogShows(const char* name, std::function<void(QWidget*)> act);
// Forgets the watchers of WhenDialogShows that have not fired: a test's
// cleanup calls it, so no watcher acts in the next test on what it captured.
void StopDialogWatchers();

// Each console starts with no remembered size, place or tab unless keepPlace.
std::unique_ptr<OpenConsole> StartConsole(const std::string& server, std::int16_t protocol, const std::string& user,
                                          const std::string& password, bool keepPlace = false);

}  // namespace nimbrel::testing
