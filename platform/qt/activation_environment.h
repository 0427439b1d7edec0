// What a program hands to the services the session bus starts for it: the
// bus gives them its own environment, not the caller's. Only names known to
// carry no secret are passed; every later activated service sees them.
#pragma once

#include <QDBusConnection>
#include <QMap>
#include <QString>
#include <QStringList>

#include <string>

namespace nimbrel::platform {

// The entries ("NAME=value") of environment that may be shared.
QMap<QString, QString> ShareableEnvironment(const QStringList& environment);
// The shareable entries plus NIMBREL_CONFIG_DIR naming settingsFolder, the
// folder this program reads its settings from however it found it.
QMap<QString, QString> ActivationEnvironment(const QStringList& environment, const std::string& settingsFolder);
// Sends ActivationEnvironment of this process to the bus; false when the bus
// refused or did not answer within timeoutMs.
bool ShareActivationEnvironment(const QDBusConnection& connection = QDBusConnection::sessionBus(),
                                int timeoutMs = 5000);

}  // namespace nimbrel::platform
