/*
 * Serves an automation object on a bus connection of its own and keeps a record of what its caller
 * does with it. Calls and property writes are appended to a FakeConsoleRecord in order of arrival,
 * and starting, terminating and setting CallingObject also change the record's state. The record
 * is shared between the served object and the list the test reads, so it stays readable after the
 * object is gone. Both ways of closing reach back to the caller through the stored CallingObject,
 * so the caller has to set that property first.
 */
#include "tests/admin/fake_console.h"

#include <QDBusConnection>

#include "common/error.h"

namespace nimbrel::testing {

namespace {

const char* kFakeBus = "nimbrel-fake-console";

class FakeConsole : public platform::AutomationObject {
public:
    FakeConsole(std::shared_ptr<FakeConsoleRecord> record, platform::AutomationFactory& factory)
        : record_(std::move(record)), factory_(factory) {}

    platform::AutomationValue Call(const std::string& method, std::vector<platform::AutomationValue>& args) override {
        std::string line = method;
        for (const auto& a : args) {
            const std::string text = platform::AutomationText(a);
            // An argument with empty text is logged by its integer value, so it still takes up a
            // word in the line.
            line += " " + (text.empty() ? std::to_string(platform::AutomationInt(a)) : text);
        }
        record_->calls.push_back(line);
        if (method == "ConsoleStart" && !args.empty()) record_->serverName = platform::AutomationText(args[0]);
        if (method == "ConsoleTerminate") {
            // The record is settled before the caller is called back, so it shows the termination
            // whatever the callback does.
            record_->terminated = true;
            record_->serverName.clear();
            // As the console does: the caller's RemoteConsole becomes Nothing.
            if (auto caller = factory_.Bind(record_->calling)) caller->Set("RemoteConsole", platform::AutomationValue{});
        }
        return {};
    }
    platform::AutomationValue Get(const std::string& property) override {
        if (property == "ServerName") return record_->serverName;
        throw RaisedError(438, "fake console", property);
    }
    void Set(const std::string& property, const platform::AutomationValue& value) override {
        // The integer form is the default and is worked out for objects and strings too, before
        // the two branches below replace it.
        std::string shown = std::to_string(platform::AutomationInt(value));
        if (std::holds_alternative<platform::AutomationObjectRef>(value)) shown = "object";
        else if (const auto* text = std::get_if<std::string>(&value)) shown = *text;
        record_->calls.push_back(property + " " + shown);
        // A value that is not an object is logged only; an earlier reference stays in place.
        if (property == "CallingObject" && std::holds_alternative<platform::AutomationObjectRef>(value))
            record_->calling = std::get<platform::AutomationObjectRef>(value);
    }

private:
    std::shared_ptr<FakeConsoleRecord> record_;
    platform::AutomationFactory& factory_;
};

}  // namespace

FakeConsoleClass::FakeConsoleClass() {
    // A named connection is separate from the shared QDBusConnection::sessionBus(), so the fake
    // appears on the bus as a peer of its own.
    QDBusConnection connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kFakeBus);
    server_ = std::make_unique<platform::DBusAutomationServer>(connection);
    factory_ = std::make_unique<platform::DBusAutomationFactory>(connection, 20000);
}

FakeConsoleClass::~FakeConsoleClass() {
    // Left to themselves, the members would be destroyed after this body, when the connection's
    // name has already been given up.
    server_.reset();
    factory_.reset();
    QDBusConnection::disconnectFromBus(kFakeBus);
}

bool FakeConsoleClass::Register() {
    // The callback captures this and hands out a reference to *factory_, so both must outlive the
    // served objects. Records are added in order of creation, which lets UserClosesLast take the
    // last one as the newest.
    return server_->RegisterClass("Corvane.RemoteConsole", [this] {
        auto record = std::make_shared<FakeConsoleRecord>();
        instances_.push_back(record);
        return std::make_unique<FakeConsole>(record, *factory_);
    });
}

// Needs at least one instance, and its caller must have set CallingObject. If the caller's
// RemoteConsole no longer holds an object, nothing is left to close; otherwise the request travels
// over the bus and ends in FakeConsole::Call.
void FakeConsoleClass::UserClosesLast() {
    const auto& record = instances_.back();
    auto caller = factory_->Bind(record->calling);
    const platform::AutomationValue console = caller->Get("RemoteConsole");
    if (!std::holds_alternative<platform::AutomationObjectRef>(console)) return;
    auto self = factory_->Bind(std::get<platform::AutomationObjectRef>(console));
    std::vector<platform::AutomationValue> none;
    self->Call("ConsoleTerminate", none);
}

}  // namespace nimbrel::testing
