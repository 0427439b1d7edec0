// A stand-in for Corvane's RemoteConsole class, served by the test on its
// own bus connection: records what the administrator asks and can close
// itself the way the console's user does.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/automation.h"
#include "platform/qt/dbus_automation.h"

namespace nimbrel::testing {

struct FakeConsoleRecord {
    std::vector<std::string> calls;  // "ConsoleStart AURORA 1 SUPERVISOR", "ConsoleTerminate", "LogFile -1" ...
    std::string serverName;
    platform::AutomationObjectRef calling;
    bool terminated = false;
};

class FakeConsoleClass {
public:
    FakeConsoleClass();
    ~FakeConsoleClass();
    // Offers Corvane.RemoteConsole; false when the bus refused.
    bool Register();
    const std::vector<std::shared_ptr<FakeConsoleRecord>>& Instances() const { return instances_; }
    // The console's user closes the last window: the console asks its caller
    // for RemoteConsole and terminates through it.
    void UserClosesLast();

private:
    std::unique_ptr<platform::DBusAutomationServer> server_;
    std::unique_ptr<platform::DBusAutomationFactory> factory_;
    std::vector<std::shared_ptr<FakeConsoleRecord>> instances_;
};

}  // namespace nimbrel::testing
