#include "console/remote_console.h"

#include <QCoreApplication>

#include <algorithm>
#include <vector>

#include "common/error.h"
#include "common/helpers.h"
#include "common/trace.h"
#include "console/caller_window.h"
#include "console/remote_console_form.h"
#include "network/connect.h"

namespace nimbrel::console {

namespace {

constexpr int kErrorNotSupported = 438;

[[noreturn]] void NotSupported() {
    throw RaisedError(kErrorNotSupported, kProgId, "Object doesn't support this property or method");
}

std::int16_t Int16Of(const platform::AutomationValue& v) {
    return static_cast<std::int16_t>(platform::AutomationInt(v));
}

std::vector<RemoteConsole*>& LiveConsoles() {
    static std::vector<RemoteConsole*> live;
    return live;
}

}  // namespace

RemoteConsole::RemoteConsole(EndProcess endProcess, bool startedByAutomation)
    : endProcess_(std::move(endProcess)), startedByAutomation_(startedByAutomation) {
    LiveConsoles().push_back(this);
    applicationDirectory_ = QCoreApplication::instance() ? QCoreApplication::applicationDirPath().toStdString() : "";
    LogOpen();
    std::int16_t flags = 0;
    NetMgtStart(flags, this);
}

RemoteConsole::~RemoteConsole() {
    std::erase(LiveConsoles(), this);
    if (window_) {
        window_->onUnloaded = nullptr;
        delete window_.data();
    }
    delete retired_.data();
    LogClose();
}

void RemoteConsole::SetLogFile(std::int16_t flag) { SetLogFlag(flag); }
std::int16_t RemoteConsole::LogFile() const { return LogFlag(); }

std::string RemoteConsole::ServerName() const { return window_ ? window_->ServerName() : std::string(); }

void RemoteConsole::ConsoleStart(const std::string& serverName, std::int16_t protocol, const std::string& userName,
                                 const std::string& password) {
    // One console per process: the server table and the console's state are
    // the process's, so a second window would show and act on the first one's server.
    if (window_ || terminated_) {
        const std::string why =
            window_ ? "This console serves " + window_->ServerName() : std::string("This console has ended");
        throw RaisedError(platform::kErrorAutomation, kProgId,
                          why + "; each console runs in a process of its own (create a new " + kProgId + " object)");
    }
    auto* form = new RemoteConsoleForm;
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    form->startedByAutomation = startedByAutomation_;
    window_ = form;
    form->SetServerName(serverName);
    form->SetProtocol(protocol);
    form->SetUserName(userName);
    form->SetPassword(password);
    // The window's unload ends the console, as a call of ConsoleTerminate on
    // the caller's reference to this object would.
    form->onUnloaded = [this] { ConsoleTerminate(); };
    QPointer<RemoteConsoleForm> loaded(form);
    form->Form_Load();
    // Ended while it loaded: the window waited for its load to return.
    if (terminated_ && loaded) delete loaded.data();
}

void RemoteConsole::ConsoleTerminate() {
    if (terminated_) return;
    terminated_ = true;
    if (window_) {
        RemoteConsoleForm* form = window_.data();
        window_ = nullptr;
        form->onUnloaded = nullptr;
        form->Unload();
        // A handler of the window (its load, an operation waiting on the
        // server) may be below us on the stack, inside a nested event loop
        // that would run a deferred delete: then the window waits for the
        // end of the load (ConsoleStart) or of this object.
        retired_ = form;
        if (!form->Loading() && !BusyFlag()) form->deleteLater();
    }
    LogClose();
    if (startedByAutomation_ && callingObject_) {
        // The caller may be gone already; the console ends all the same.
        try {
            if (auto caller = platform::BindObject(*callingObject_)) caller->Set("RemoteConsole", std::monostate{});
        } catch (const RaisedError& e) {
            LogError(e.Number(), "Cannot clear the caller's RemoteConsole: " + e.Description());
        }
    }
    if (endProcess_) endProcess_();
}

void RemoteConsole::EndWithoutBus() {
    if (window_) window_->CloseWithoutBus();
    ConsoleTerminate();
}

void RemoteConsole::EndAllWithoutBus() {
    // Ending may destroy objects: walk a copy, checking each is still alive.
    const std::vector<RemoteConsole*> consoles = LiveConsoles();
    for (RemoteConsole* console : consoles)
        if (std::find(LiveConsoles().begin(), LiveConsoles().end(), console) != LiveConsoles().end())
            console->EndWithoutBus();
}

platform::AutomationValue RemoteConsole::Call(const std::string& method, std::vector<platform::AutomationValue>& args) {
    if (method == "ConsoleStart") {
        if (args.size() != 4) throw RaisedError(450, kProgId, "Wrong number of arguments or invalid property assignment");
        ConsoleStart(platform::AutomationText(args[0]), Int16Of(args[1]), platform::AutomationText(args[2]),
                     platform::AutomationText(args[3]));
        return {};
    }
    if (method == "ConsoleTerminate") {
        ConsoleTerminate();
        return {};
    }
    NotSupported();
}

platform::AutomationValue RemoteConsole::Get(const std::string& property) {
    if (property == "LogFile") return LogFile();
    if (property == "ServerName") return ServerName();
    if (property == "CallerWindow") return callerWindow_ ? callerWindow_->WindowId() : std::string();
    NotSupported();
}

void RemoteConsole::Set(const std::string& property, const platform::AutomationValue& value) {
    if (property == "CallingObject") {
        if (const auto* ref = std::get_if<platform::AutomationObjectRef>(&value)) callingObject_ = *ref;
        else if (std::holds_alternative<std::monostate>(value)) callingObject_.reset();
        else throw RaisedError(13, kProgId, "Type mismatch");
        return;
    }
    if (property == "LogFile") {
        SetLogFile(Int16Of(value));
        return;
    }
    // Beyond the class's first members: the caller's window, for the prompts.
    if (property == "CallerWindow") {
        const auto* id = std::get_if<std::string>(&value);
        if (!id) throw RaisedError(13, kProgId, "Type mismatch");
        if (!callerWindow_) callerWindow_ = std::make_unique<CallerWindow>();
        if (!callerWindow_->SetWindowId(*id)) throw RaisedError(5, kProgId, "Invalid procedure call or argument");
        return;
    }
    NotSupported();
}

}  // namespace nimbrel::console
