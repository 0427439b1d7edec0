// Automation values on the wire of the session bus: each argument travels
// as a variant; Empty and object references as small dictionaries.
#pragma once

#include <QVariant>
#include <QVariantList>

#include <vector>

#include "platform/automation.h"

namespace nimbrel::platform::dbus {

inline constexpr const char* kInterface = "org.nimbrel.Automation";
inline constexpr const char* kFactoryInterface = "org.nimbrel.AutomationFactory";
inline constexpr const char* kErrorName = "org.nimbrel.Automation.Error";
// A process that serves one object per process and has it already.
inline constexpr const char* kTakenErrorName = "org.nimbrel.Automation.Taken";

QVariant ToVariant(const AutomationValue& value);
// A value received from the bus (plain, QDBusVariant or QDBusArgument).
AutomationValue FromVariant(const QVariant& value);
// True for an array of variants (signature av), the only argument list we read.
bool IsVariantList(const QVariant& value);
QVariantList ToList(const std::vector<AutomationValue>& values);
// Empty for anything but an array of variants.
std::vector<AutomationValue> FromList(const QVariant& list);

// "/Corvane/RemoteConsole" for "Corvane.RemoteConsole".
QString ClassPath(const std::string& progId);

}  // namespace nimbrel::platform::dbus
