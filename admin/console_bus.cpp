#include "admin/console_bus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include "admin/console_link.h"
#include "common/trace.h"

namespace nimbrel::admin {

namespace {
constexpr int kStartLimitMs = 15000;
}  // namespace

bool StartConsoleProgram(const std::string& programPath) {
    LogLine("Starting " + programPath);
    if (!QProcess::startDetached(QString::fromStdString(programPath), {"/Automation"})) {
        LogLine("Cannot start " + programPath);
        return false;
    }
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus) return false;
    // Bounded: a program that never registers must not freeze the window.
    QDeadlineTimer deadline(kStartLimitMs);
    while (!deadline.hasExpired()) {
        if (bus->isServiceRegistered(kConsoleProgId).value()) return true;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
        QThread::msleep(20);
    }
    LogLine(programPath + " did not offer " + kConsoleProgId + " in time");
    return false;
}

}  // namespace nimbrel::admin
