// The remote console of the selected server: Corvane's RemoteConsole object,
// created through automation, at most one at a time.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "admin/console_bus.h"
#include "platform/automation.h"

namespace nimbrel::admin {

inline constexpr const char* kConsoleProgId = "Corvane.RemoteConsole";
inline constexpr const char* kConsoleProgram = "Corvane";

// The console program of a program folder: the file beside the program.
std::string ConsoleProgramPath(const std::string& programFolder);

class ConsoleLink {
public:
    // Starts the console program file and returns when it can be asked
    // again (or gave up); false when it could not be started.
    using ProgramStarter = std::function<bool(const std::string& programPath)>;
    // Publishes the calling object to the console; returns its reference.
    using CallingObjectPublisher = std::function<platform::AutomationObjectRef(std::shared_ptr<platform::AutomationObject>)>;

    ConsoleLink(std::string programFolder, ProgramStarter starter, CallingObjectPublisher publisher);
    ~ConsoleLink();

    bool IsOpen() const { return console_ != nullptr; }
    // The server of the open console; empty when none is open or it is gone.
    std::string ServerName();

    // The caller's window (its native id as decimal text): the console's
    // prompts go over it. Empty: none.
    void SetCallerWindow(std::string windowId) { callerWindow_ = std::move(windowId); }

    // Opens the console for a server unless it is open for that one already;
    // another server's console is terminated first. Every call is bounded
    // (ReadConsoleBounds). Raises RaisedError for failures the caller
    // reports; a failure of the bus itself (no console program, no answer,
    // the console gone) is raised in the bank's words and drops the console.
    void Open(const std::string& serverName, std::int16_t protocol, const std::string& userName,
              const std::string& password, std::int16_t logFlag);
    // ConsoleTerminate, errors ignored; the object is dropped in every case.
    void Terminate();
    // Terminate when the open console belongs to serverName.
    void TerminateFor(const std::string& serverName);

    // The RemoteConsole property of the calling object, as the console sees it.
    platform::AutomationValue RemoteConsoleValue() const;
    // The console set RemoteConsole (to nothing when it closes).
    void SetRemoteConsoleValue(const platform::AutomationValue& value);

private:
    std::unique_ptr<platform::AutomationObject> Create();
    void Drop();

    std::string programFolder_;
    std::string callerWindow_;
    ConsoleBounds bounds_{};
    ProgramStarter starter_;
    CallingObjectPublisher publisher_;
    std::unique_ptr<platform::AutomationObject> console_;
    std::optional<platform::AutomationObjectRef> consoleRef_;
    std::shared_ptr<platform::AutomationObject> callingObject_;
    platform::AutomationObjectRef callingRef_;
    // Objects let go of while one of their calls is still running.
    std::vector<std::unique_ptr<platform::AutomationObject>> released_;
    int calls_ = 0;
};

}  // namespace nimbrel::admin
