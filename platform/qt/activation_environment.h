// What a program hands to the services the session bus starts for it: the
// bus gives them its own environment, not the caller's. Only names known to
// carry no secret are passed; every later activated service sees them.
#pragma once

#include <QDBusConnection>
#include <QMap>
#include <QString>
#include <QStringList>

namespace nimbrel::platform {

// The entries ("NAME=value") of environment that may be shared.
QMap<QString, QString> ShareableEnvironment(const QStringList& environment);
// Sends the shareable part of this process's environment to the bus; false
// when the bus refused.
bool ShareActivationEnvironment(const QDBusConnection& connection = QDBusConnection::sessionBus());

}  // namespace nimbrel::platform
