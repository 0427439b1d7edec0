/*
 * Builds D-Bus calls with unfitting arguments and links bus names to the processes behind them.
 * The lookups ask the bus daemon for the pid of a name and scan the unique names for the reverse
 * direction; /proc then tells which program a pid runs and whether it has ended.
 */
#include "tests/support/bus_probe.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cerrno>

namespace nimbrel::testing {

namespace {

constexpr const char* kInterface = "org.nimbrel.Automation";

// Writing the structure by hand yields the D-Bus type (ii) without registering a C++ type for it.
QVariant PairOfInts() {
    QDBusArgument pair;
    pair.beginStructure();
    pair << 1 << 2;
    pair.endStructure();
    return QVariant::fromValue(pair);
}

QVariant IntList() { return QVariant::fromValue(QList<int>{1, 2, 3}); }

}  // namespace

std::vector<MalformedCall> MalformedObjectCalls(const QString& service, const QString& path) {
    auto call = [&](const char* member) { return QDBusMessage::createMethodCall(service, path, kInterface, member); };
    std::vector<MalformedCall> out;
    out.push_back({"Invoke(s, ai)", call("Invoke") << QString("Bump") << IntList()});
    out.push_back({"Invoke(s, (ii))", call("Invoke") << QString("Bump") << PairOfInts()});
    // QDBusVariant keeps the list wrapped as a variant on the wire; a bare QVariant would be sent
    // as plain ai, like the first case.
    out.push_back({"Invoke(s, v:ai)", call("Invoke") << QString("Bump") << QVariant::fromValue(QDBusVariant(IntList()))});
    out.push_back({"Invoke(s)", call("Invoke") << QString("Bump")});
    out.push_back({"Invoke(i, av)", call("Invoke") << 7 << QVariantList{}});
    out.push_back({"GetProperty(i)", call("GetProperty") << 7});
    out.push_back({"SetProperty(s, s)", call("SetProperty") << QString("Value") << QString("text")});
    out.push_back({"Release(s)", call("Release") << QString("again")});
    return out;
}

MalformedCall MalformedCreateInstance(const QString& service, const QString& classPath) {
    QDBusMessage m =
        QDBusMessage::createMethodCall(service, classPath, "org.nimbrel.AutomationFactory", "CreateInstance");
    m << IntList();
    return {"CreateInstance(ai)", m};
}

pid_t ProcessOfBusName(const QDBusConnection& bus, const QString& name) {
    QDBusConnectionInterface* i = bus.interface();
    // There is no interface object when the connection is not open.
    if (!i) return 0;
    QDBusReply<uint> pid = i->servicePid(name);
    // An error reply, as for a name without an owner, is not valid and becomes 0.
    return pid.isValid() ? static_cast<pid_t>(pid.value()) : 0;
}

QString BusNameOfProcess(const QDBusConnection& bus, pid_t pid) {
    QDBusConnectionInterface* i = bus.interface();
    if (!i) return {};
    const QStringList names = i->registeredServiceNames().value();
    // Unique names start with a colon, so well-known names are passed over. A name that vanishes
    // during the scan yields 0, so pid must be a real, non-zero one.
    for (const QString& name : names)
        if (name.startsWith(':') && ProcessOfBusName(bus, name) == pid) return name;
    return {};
}

pid_t ProcessOfProgram(const QDBusConnection& bus, const QString& program) {
    QDBusConnectionInterface* i = bus.interface();
    if (!i) return 0;
    // Both paths are resolved through symbolic links before they are compared, so a program named
    // by a link still matches its /proc entry.
    const QString wanted = QFileInfo(program).canonicalFilePath();
    const QStringList names = i->registeredServiceNames().value();
    for (const QString& name : names) {
        if (!name.startsWith(':')) continue;
        const pid_t pid = ProcessOfBusName(bus, name);
        if (pid > 0 && QFileInfo(QString("/proc/%1/exe").arg(pid)).canonicalFilePath() == wanted) return pid;
    }
    return 0;
}

bool ProcessEnded(pid_t pid) {
    // Signal 0 delivers nothing and just tests for existence. Failure with EPERM means the process
    // exists, so ESRCH is required.
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    QFile stat(QString("/proc/%1/stat").arg(pid));
    // The process may go away between the two checks; a stat file that cannot be opened counts as
    // ended.
    if (!stat.open(QIODevice::ReadOnly)) return true;
    // "pid (name) S ...": the state follows the closing parenthesis.
    const QByteArray text = stat.readAll();
    // The name may itself contain parentheses, so the last one counts: in "812 (a) b) Z 1" it is
    // at index 9 and the state at 11.
    const int close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() && text[close + 2] == 'Z';
}

KillAtScopeExit::~KillAtScopeExit() {
    // A pid of 0, the lookups' "not found", must not reach kill, where it would signal the test's
    // own process group.
    if (pid_ > 0 && !ProcessEnded(pid_)) ::kill(pid_, SIGKILL);
}

}  // namespace nimbrel::testing
