// Helpers for tests that talk to our bus services from outside: messages of
// the wrong shape, and the process behind a bus name.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

#include <sys/types.h>

#include <vector>

namespace nimbrel::testing {

struct MalformedCall {
    QString what;  // the shape sent, for failure messages
    QDBusMessage message;
};

// Invoke, GetProperty, SetProperty and Release on the object at service/path
// with argument lists of other shapes than the members take.
std::vector<MalformedCall> MalformedObjectCalls(const QString& service, const QString& path);
// CreateInstance on a class object with arguments it does not take.
MalformedCall MalformedCreateInstance(const QString& service, const QString& classPath);

// The process owning a bus name (0 when nobody does).
pid_t ProcessOfBusName(const QDBusConnection& bus, const QString& name);
// The unique bus name of a process connected to the bus (empty when none).
QString BusNameOfProcess(const QDBusConnection& bus, pid_t pid);
// A process running program (a path) connected to the bus (0 when none).
pid_t ProcessOfProgram(const QDBusConnection& bus, const QString& program);
// True when pid is gone or only a zombie waiting to be reaped.
bool ProcessEnded(pid_t pid);

// Kills a process at the end of the scope unless it ended by itself, so a
// failing test leaves no service behind.
class KillAtScopeExit {
public:
    explicit KillAtScopeExit(pid_t pid) : pid_(pid) {}
    ~KillAtScopeExit();
    KillAtScopeExit(const KillAtScopeExit&) = delete;
    KillAtScopeExit& operator=(const KillAtScopeExit&) = delete;

private:
    pid_t pid_;
};

}  // namespace nimbrel::testing
