#include "admin/console_link.h"

#include <filesystem>
#include <variant>

#include "common/error.h"
#include "common/trace.h"

namespace nimbrel::admin {

namespace {

constexpr int kErrorNoSuchMember = 438;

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
    console_ = Create();
    if (!console_) return;
    consoleRef_ = console_->Reference();
    CallGuard guard(calls_);
    console_->Set("LogFile", logFlag);
    std::vector<platform::AutomationValue> args{serverName, protocol, userName, password};
    console_->Call("ConsoleStart", args);
    if (!console_) return;  // closed again while it loaded
    if (!callingObject_) {
        callingObject_ = std::make_shared<CallingObject>(this);
        if (publisher_) callingRef_ = publisher_(callingObject_);
    }
    if (!callingRef_.path.empty()) console_->Set("CallingObject", callingRef_);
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
