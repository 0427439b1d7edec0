/*
 * Prepares and starts the console program over the session bus and supplies the time limits for
 * calls to it. The environment is shared before a creation is tried; the program is started
 * directly only when the bus cannot create the object. Limits are set in seconds and handed out in
 * milliseconds.
 */
#include "admin/console_bus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include "admin/console_link.h"
#include "common/settings.h"
#include "common/trace.h"
#include "platform/qt/activation_environment.h"
#include "platform/qt/dbus_automation.h"

namespace nimbrel::admin {

namespace {
constexpr int kStartLimitMs = 15000;
constexpr int kDefaultCallSeconds = 10;
constexpr int kDefaultStartSeconds = 120;

// Zero or a negative setting counts as unset: 0 with a fallback of 10 gives 10000 ms.
int SecondsSetting(const char* key, int fallback) {
    const int seconds = ReadSettingInt("Init", key, fallback, GetProgramIdentity().settingsFile);
    return (seconds > 0 ? seconds : fallback) * 1000;
}
}  // namespace

void ShareEnvironmentWithConsole() {
    // The cast gives null both without a factory and with one of another kind, so either way
    // nothing is shared.
    auto* bus = dynamic_cast<platform::DBusAutomationFactory*>(platform::InstalledAutomationFactory());
    if (!bus) return;
    if (!platform::ShareActivationEnvironment(bus->Connection()))
        LogLine("The session bus did not take the environment for " + std::string(kConsoleProgId));
}

ConsoleBounds ReadConsoleBounds() {
    return {SecondsSetting("ConsoleCallTimeout", kDefaultCallSeconds),
            SecondsSetting("ConsoleStartTimeout", kDefaultStartSeconds)};
}

int CreationBoundMs(int fallback) {
    auto* bus = dynamic_cast<platform::DBusAutomationFactory*>(platform::InstalledAutomationFactory());
    return bus ? bus->Timeout() : fallback;
}

bool StartConsoleProgram(const std::string& programPath) {
    LogLine("Starting " + programPath);
    // Success here only means the process was launched; whether it can be used shows when its name
    // appears on the bus.
    if (!QProcess::startDetached(QString::fromStdString(programPath), {"/Automation"})) {
        LogLine("Cannot start " + programPath);
        return false;
    }
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus) return false;
    // Bounded: a program that never registers must not freeze the window.
    QDeadlineTimer deadline(kStartLimitMs);
    while (!deadline.hasExpired()) {
        // A failed query yields false and is simply tried again until the deadline.
        if (bus->isServiceRegistered(kConsoleProgId).value()) return true;
        // Repaints and bus traffic go on while waiting, but clicks and keys are held back so that
        // no second action starts meanwhile.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
        QThread::msleep(20);
    }
    LogLine(programPath + " did not offer " + kConsoleProgId + " in time");
    return false;
}

}  // namespace nimbrel::admin
