// A bus daemon of the test's own, which the test can end: the way to see
// what our services do when their session ends.
#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>

namespace nimbrel::testing {

class PrivateBus {
public:
    // Starts dbus-daemon with the configuration file (bounded wait).
    explicit PrivateBus(const QString& configFile);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool Running() const { return !address_.isEmpty(); }
    const QString& Address() const { return address_; }
    // The test's own connection to this bus.
    QDBusConnection Connection() const;
    // Ends the daemon: every connection to it is gone.
    void End();

private:
    QProcess daemon_;
    QString address_;
    QString name_;
};

}  // namespace nimbrel::testing
