#include "console/remote_console.h"

#include <QCoreApplication>

#include "common/error.h"
#include "common/trace.h"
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

}  // namespace

RemoteConsole::RemoteConsole(EndProcess endProcess, bool startedByAutomation)
    : endProcess_(std::move(endProcess)), startedByAutomation_(startedByAutomation) {
    applicationDirectory_ = QCoreApplication::instance() ? QCoreApplication::applicationDirPath().toStdString() : "";
    LogOpen();
    std::int16_t flags = 0;
    NetMgtStart(flags, this);
}

RemoteConsole::~RemoteConsole() {
    if (window_) {
        window_->onUnloaded = nullptr;
        delete window_.data();
    }
    LogClose();
}

void RemoteConsole::SetLogFile(std::int16_t flag) { SetLogFlag(flag); }
std::int16_t RemoteConsole::LogFile() const { return LogFlag(); }

std::string RemoteConsole::ServerName() const { return window_ ? window_->ServerName() : std::string(); }

void RemoteConsole::ConsoleStart(const std::string& serverName, std::int16_t protocol, const std::string& userName,
                                 const std::string& password) {
    // One console window per process: a second start replaces nothing.
    if (window_) return;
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
    form->Form_Load();
}

void RemoteConsole::ConsoleTerminate() {
    if (terminated_) return;
    terminated_ = true;
    if (window_) {
        window_->onUnloaded = nullptr;
        window_->Unload();
        window_->deleteLater();
        window_ = nullptr;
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
    NotSupported();
}

}  // namespace nimbrel::console
