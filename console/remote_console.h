// RemoteConsole: the console's automation class (Corvane.RemoteConsole),
// created by the administrator over the session bus. Its members, in slot
// order: CallingObject (set by reference), LogFile (let), LogFile (get),
// ConsoleStart, ConsoleTerminate, ServerName (get).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QPointer>

#include "console/remote_console_form.h"
#include "platform/automation.h"

namespace nimbrel::console {

class CallerWindow;
class RemoteConsoleForm;

inline constexpr const char* kProgId = "Corvane.RemoteConsole";

// How the process ends: the program quits its event loop; tests count.
using EndProcess = std::function<void()>;

class RemoteConsole : public platform::AutomationObject {
public:
    // Creation: remembers the program's folder, opens the log, starts the network layer.
    RemoteConsole(EndProcess endProcess, bool startedByAutomation = true);
    ~RemoteConsole() override;

    platform::AutomationValue Call(const std::string& method, std::vector<platform::AutomationValue>& args) override;
    platform::AutomationValue Get(const std::string& property) override;
    void Set(const std::string& property, const platform::AutomationValue& value) override;

    void SetCallingObject(const platform::AutomationObjectRef& ref) { callingObject_ = ref; }
    void SetLogFile(std::int16_t flag);
    std::int16_t LogFile() const;
    void ConsoleStart(const std::string& serverName, std::int16_t protocol, const std::string& userName,
                      const std::string& password);
    void ConsoleTerminate();
    std::string ServerName() const;

    // The bus is gone: the open console tells its server it closes, logs
    // out and the process ends (ConsoleTerminate), as nobody can reach it again.
    void EndWithoutBus();
    // EndWithoutBus on every console object of this process.
    static void EndAllWithoutBus();

    RemoteConsoleForm* Window() const { return window_.data(); }
    // The caller's window set through CallerWindow; null before.
    const CallerWindow* Caller() const { return callerWindow_.get(); }
    const std::string& ApplicationDirectory() const { return applicationDirectory_; }

private:
    EndProcess endProcess_;
    bool startedByAutomation_;
    bool terminated_ = false;
    std::string applicationDirectory_;
    std::optional<platform::AutomationObjectRef> callingObject_;
    std::unique_ptr<CallerWindow> callerWindow_;
    QPointer<RemoteConsoleForm> window_;
    // The unloaded window, deleted once no handler of it is on the stack.
    QPointer<RemoteConsoleForm> retired_;
};

}  // namespace nimbrel::console
