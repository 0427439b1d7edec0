#include "platform/qt/activation_environment.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QProcessEnvironment>

#include <array>

#include "common/settings.h"

namespace nimbrel::platform {

namespace {

// Where the network, the settings and the display are: what an activated
// console or bindery service needs. Passwords and anything else stay here.
constexpr std::array kShared = {
    "NIMBREL_NETWORK_CLIENT", "NIMBREL_PROVIDER_SOCKET", "NIMBREL_PROVIDER_TIMEOUT_MS", "NIMBREL_SHARES_ROOT",
    "NIMBREL_CONFIG_DIR",     "NIMBREL_NWCALLS",         "NIMBREL_DATAGRAM_PORT",       "NIMBREL_BROADCAST_ADDRESS",
    "DISPLAY",                "WAYLAND_DISPLAY",         "XAUTHORITY",                  "QT_QPA_PLATFORM",
    "LANG",                   "LC_ALL",                  "LC_MESSAGES",
};

bool Shared(const QString& name) {
    for (const char* known : kShared)
        if (name == QLatin1String(known)) return true;
    return false;
}

}  // namespace

QMap<QString, QString> ShareableEnvironment(const QStringList& environment) {
    QMap<QString, QString> out;
    for (const QString& entry : environment) {
        const qsizetype equals = entry.indexOf('=');
        if (equals <= 0) continue;
        const QString name = entry.left(equals);
        if (Shared(name)) out[name] = entry.mid(equals + 1);
    }
    return out;
}

QMap<QString, QString> ActivationEnvironment(const QStringList& environment, const std::string& settingsFolder) {
    QMap<QString, QString> out = ShareableEnvironment(environment);
    // The folder as we resolved it, never XDG_CONFIG_HOME itself: that would
    // move the settings of every service the bus starts later.
    if (!settingsFolder.empty()) out["NIMBREL_CONFIG_DIR"] = QString::fromStdString(settingsFolder);
    return out;
}

bool ShareActivationEnvironment(const QDBusConnection& connection, int timeoutMs) {
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QDBusMessage m = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                    "org.freedesktop.DBus", "UpdateActivationEnvironment");
    m << QVariant::fromValue(
        ActivationEnvironment(QProcessEnvironment::systemEnvironment().toStringList(), SettingsFolder()));
    return connection.call(m, QDBus::Block, timeoutMs).type() == QDBusMessage::ReplyMessage;
}

}  // namespace nimbrel::platform
