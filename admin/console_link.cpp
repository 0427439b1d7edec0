#include "admin/console_link.h"

#include <filesystem>
#include <variant>

#include "admin/console_bus.h"
#include "common/error.h"
#include "common/texts.h"
#include "common/trace.h"
#include "platform/qt/dbus_automation.h"

namespace nimbrel::admin {

namespace {

constexpr int kErrorNoSuchMember = 438;

// The bus's own failure in the words of the language bank; the raw text
// stays in the log.
RaisedError InOurWords(const RaisedError& e, const std::string& serverName, int timeoutMs) {
    LogError(e.Code(), "Remote console of " + serverName + ": " + e.Description());
    int id = 1473;
    if (e.Number() == platform::kErrorCannotCreateObject) id = 1470;
    else if (e.Number() == platform::kErrorNoAnswer && e.Space() == ErrorSpace::System) id = 1471;
    else if (e.Number() == platform::kErrorServerUnavailable) id = 1472;
    return RaisedError(e.Number(), "Quillon",
                       LoadText(id, {{"|1", serverName}, {"|2", std::to_string(timeoutMs / 1000)}}), e.Space());
}

// What the console sees as its CallingObject: the main window's
// RemoteConsole property and nothing else.
class CallingObject : public platform::AutomationObject {
public:
    explicit CallingObject(ConsoleLink* link) : link_(link) {}
    void Forget() { link_ = nullptr; }

    platform::AutomationValue Call(const std::string& method, std::vector<platform::AutomationValue>&) override {
        throw RaisedError(kErrorNoSuchMember, "Quillon", "Object doesn't support this property or method: " + method);
    }
    platform::AutomationValue Get(const std::string& property) override {
        if (property != "RemoteConsole")
            throw RaisedError(kErrorNoSuchMember, "Quillon", "Object doesn't support this property or method: " + property);
        return link_ ? link_->RemoteConsoleValue() : platform::AutomationValue{};
    }
    void Set(const std::string& property, const platform::AutomationValue& value) override {
        if (property != "RemoteConsole")
            throw RaisedError(kErrorNoSuchMember, "Quillon", "Object doesn't support this property or method: " + property);
        if (link_) link_->SetRemoteConsoleValue(value);
    }

private:
    ConsoleLink* link_;
};

// Counts a call in progress so that an object let go of by a call-back
// inside it is destroyed only after the call returned.
class CallGuard {
public:
    explicit CallGuard(int& calls) : calls_(calls) { ++calls_; }
    ~CallGuard() { --calls_; }

private:
    int& calls_;
};

}  // namespace

ConsoleLink::ConsoleLink(std::string programFolder, ProgramStarter starter, CallingObjectPublisher publisher)
    : programFolder_(std::move(programFolder)), starter_(std::move(starter)), publisher_(std::move(publisher)) {}

ConsoleLink::~ConsoleLink() {
    if (callingObject_) static_cast<CallingObject*>(callingObject_.get())->Forget();
}

std::string ConsoleLink::ServerName() {
    if (!console_) return {};
    try {
        CallGuard guard(calls_);
        return platform::AutomationText(console_->Get("ServerName"));
    } catch (const RaisedError&) {
        // The console went away without telling us.
        Drop();
        return {};
    }
}

std::string ConsoleProgramPath(const std::string& programFolder) {
    return (std::filesystem::path(programFolder) / kConsoleProgram).string();
}

std::unique_ptr<platform::AutomationObject> ConsoleLink::Create() {
    // A console the bus starts gets the bus's environment, not ours.
    ShareEnvironmentWithConsole();
    try {
        return platform::CreateObject(kConsoleProgId);
    } catch (const RaisedError& e) {
        if (e.Number() != platform::kErrorCannotCreateObject) throw;
    }
    if (starter_) starter_(ConsoleProgramPath(programFolder_));
    return platform::CreateObject(kConsoleProgId);
}

void ConsoleLink::Open(const std::string& serverName, std::int16_t protocol, const std::string& userName,
                       const std::string& password, std::int16_t logFlag) {
    TraceScope trace("frmServer", "OpenRemoteConsole");
    if (console_) {
        if (ServerName() == serverName) return;
        Terminate();
    }
    bounds_ = ReadConsoleBounds();
    int bound = CreationBoundMs(bounds_.callMs);
    try {
        console_ = Create();
        if (!console_) return;
        bound = bounds_.callMs;
        console_->SetCallTimeout(bounds_.callMs);
        consoleRef_ = console_->Reference();
        CallGuard guard(calls_);
        console_->Set("LogFile", logFlag);
        // Before the start, so that the prompts of the load already know it.
        if (!callerWindow_.empty()) {
            try {
                console_->Set("CallerWindow", callerWindow_);
            } catch (const RaisedError& e) {
                // A console without the member still works, its prompts placed by the desktop.
                if (e.Source() == platform::kAutomationSource) throw;
                LogError(e.Code(), "The console took no caller window: " + e.Description());
            }
        }
        std::vector<platform::AutomationValue> args{serverName, protocol, userName, password};
        bound = bounds_.startMs;
        console_->SetCallTimeout(bound);
        console_->Call("ConsoleStart", args);
        if (!console_) return;  // closed again while it loaded
        bound = bounds_.callMs;
        console_->SetCallTimeout(bound);
        if (!callingObject_) {
            callingObject_ = std::make_shared<CallingObject>(this);
            if (publisher_) callingRef_ = publisher_(callingObject_);
        }
        if (!callingRef_.path.empty()) console_->Set("CallingObject", callingRef_);
    } catch (const RaisedError& e) {
        // The console's own refusals keep their words; the bus's failures get ours.
        if (e.Source() != platform::kAutomationSource) throw;
        if (console_) console_->SetCallTimeout(bounds_.callMs);
        Terminate();
        throw InOurWords(e, serverName, bound);
    }
}

void ConsoleLink::Terminate() {
    if (!console_) return;
    {
        CallGuard guard(calls_);
        try {
            std::vector<platform::AutomationValue> none;
            console_->Call("ConsoleTerminate", none);
        } catch (const RaisedError&) {
            // A console that ends while answering, or is gone already, is terminated too.
        }
    }
    Drop();
}

void ConsoleLink::TerminateFor(const std::string& serverName) {
    if (console_ && ServerName() == serverName) Terminate();
}

platform::AutomationValue ConsoleLink::RemoteConsoleValue() const {
    if (console_ && consoleRef_) return *consoleRef_;
    return {};
}

void ConsoleLink::SetRemoteConsoleValue(const platform::AutomationValue& value) {
    if (std::holds_alternative<std::monostate>(value)) Drop();
}

void ConsoleLink::Drop() {
    if (console_) released_.push_back(std::move(console_));
    consoleRef_.reset();
    if (calls_ == 0) released_.clear();
}

}  // namespace nimbrel::admin
