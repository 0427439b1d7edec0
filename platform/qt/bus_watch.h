// Notices that a bus connection is gone: the bus ended (a session that
// closed, a test's private bus) and nobody can reach our objects any more.
#pragma once

#include <QDBusConnection>
#include <QObject>

#include <functional>

namespace nimbrel::platform {

// Calls onLost once, from the event loop, after connection stopped being
// connected; checks every intervalMs while parent lives.
void WatchBusConnection(const QDBusConnection& connection, QObject* parent, std::function<void()> onLost,
                        int intervalMs = 500);

}  // namespace nimbrel::platform
