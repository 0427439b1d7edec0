#include "tests/support/private_bus.h"

#include <QUuid>

namespace nimbrel::testing {

PrivateBus::PrivateBus(const QString& configFile) : name_("private-" + QUuid::createUuid().toString(QUuid::Id128)) {
    daemon_.setProgram("dbus-daemon");
    daemon_.setArguments({"--config-file=" + configFile, "--nofork", "--print-address"});
    daemon_.setProcessChannelMode(QProcess::SeparateChannels);
    daemon_.start();
    if (!daemon_.waitForStarted(10000)) return;
    // The first line it prints is the address to connect to.
    while (!daemon_.canReadLine() && daemon_.waitForReadyRead(10000)) {
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    if (!address_.isEmpty() && !Connection().isConnected()) address_.clear();
}

PrivateBus::~PrivateBus() { End(); }

QDBusConnection PrivateBus::Connection() const {
    // A session-type bus: our services ask for names on it as on a session bus.
    return QDBusConnection::connectToBus(address_, name_);
}

void PrivateBus::End() {
    QDBusConnection::disconnectFromBus(name_);
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000)) {
            daemon_.kill();
            daemon_.waitForFinished(5000);
        }
    }
}

}  // namespace nimbrel::testing
