/*
 * Creates or binds automation objects through one installed factory and turns loosely typed values
 * into numbers or text. CreateObject and BindObject raise the same error number whether the
 * factory is missing or gives nothing, so callers get a usable object or an exception.
 */
#include "platform/automation.h"

#include "common/error.h"

namespace nimbrel::platform {

namespace {

// Held as a plain pointer: the factory must stay alive until another one, or null, is installed.
AutomationFactory* factory = nullptr;
constexpr const char* kSource = "Automation";

}  // namespace

std::unique_ptr<AutomationObject> CreateObject(const std::string& progId) {
    std::unique_ptr<AutomationObject> object = factory ? factory->Create(progId) : nullptr;
    if (!object) throw RaisedError(kErrorCannotCreateObject, kSource, "Cannot create object '" + progId + "'");
    return object;
}

std::unique_ptr<AutomationObject> BindObject(const AutomationObjectRef& ref) {
    std::unique_ptr<AutomationObject> object = factory ? factory->Bind(ref) : nullptr;
    if (!object)
        throw RaisedError(kErrorCannotCreateObject, kSource, "Cannot reach object " + ref.busName + ref.path);
    return object;
}

void SetAutomationFactory(AutomationFactory* f) { factory = f; }
AutomationFactory* InstalledAutomationFactory() { return factory; }

std::int32_t AutomationInt(const AutomationValue& v) {
    // True becomes -1, the Automation value for it. Text is not parsed: "12" gives 0, as do an
    // empty value and an object reference.
    if (auto* b = std::get_if<bool>(&v)) return *b ? -1 : 0;
    if (auto* s = std::get_if<std::int16_t>(&v)) return *s;
    if (auto* i = std::get_if<std::int32_t>(&v)) return *i;
    return 0;
}

std::string AutomationText(const AutomationValue& v) {
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    // Tested before the conversion to a number, which would turn an empty value into "0".
    if (std::holds_alternative<std::monostate>(v)) return {};
    return std::to_string(AutomationInt(v));
}

}  // namespace nimbrel::platform
