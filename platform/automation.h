// Automation: creating an object by its programmatic identifier and calling
// it late-bound, by member name. The session-bus implementation lives in the
// Qt side (platform/qt); the plain layers see only this interface.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace nimbrel::platform {

// A reference to an object of another process: its bus name and object path.
struct AutomationObjectRef {
    std::string busName;
    std::string path;
    bool operator==(const AutomationObjectRef&) const = default;
};

// Empty (also "Nothing"), a boolean, a 16-bit or 32-bit integer, a string or an object.
using AutomationValue =
    std::variant<std::monostate, bool, std::int16_t, std::int32_t, std::string, AutomationObjectRef>;

class AutomationObject {
public:
    virtual ~AutomationObject() = default;
    // A method by name; by-reference arguments come back changed in `args`.
    virtual AutomationValue Call(const std::string& method, std::vector<AutomationValue>& args) = 0;
    virtual AutomationValue Get(const std::string& property) = 0;
    virtual void Set(const std::string& property, const AutomationValue& value) = 0;
    // Where another process reaches this object; nullopt for objects of this process.
    virtual std::optional<AutomationObjectRef> Reference() const { return std::nullopt; }
    // Bound of each call that follows, in ms; objects of this process answer at once.
    virtual void SetCallTimeout(int) {}
};

// What a server process offers under a programmatic identifier: one new
// object per creation.
using AutomationClassFactory = std::function<std::unique_ptr<AutomationObject>()>;

// Makes objects for programmatic identifiers; nullptr when the class cannot be created.
class AutomationFactory {
public:
    virtual ~AutomationFactory() = default;
    virtual std::unique_ptr<AutomationObject> Create(const std::string& progId) = 0;
    // The object another process handed over (AutomationObjectRef).
    virtual std::unique_ptr<AutomationObject> Bind(const AutomationObjectRef& ref) = 0;
};

// The run-time error of a class that cannot be created.
constexpr int kErrorCannotCreateObject = 429;
// The run-time error of a call that the object cannot carry out.
constexpr int kErrorAutomation = 440;

// Raises RaisedError(429) when there is no factory or it cannot create the class.
std::unique_ptr<AutomationObject> CreateObject(const std::string& progId);
std::unique_ptr<AutomationObject> BindObject(const AutomationObjectRef& ref);
// Installs factory (not owned); a program installs the bus factory at start.
void SetAutomationFactory(AutomationFactory* factory);
AutomationFactory* InstalledAutomationFactory();

// Value helpers for callers: a number of any width as 32 bits (0 when not a number).
std::int32_t AutomationInt(const AutomationValue& v);
std::string AutomationText(const AutomationValue& v);

}  // namespace nimbrel::platform
