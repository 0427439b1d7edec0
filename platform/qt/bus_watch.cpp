#include "platform/qt/bus_watch.h"

#include <QTimer>

namespace nimbrel::platform {

void WatchBusConnection(const QDBusConnection& connection, QObject* parent, std::function<void()> onLost,
                        int intervalMs) {
    // Qt tells no one when the bus goes away; its state is polled instead.
    auto* timer = new QTimer(parent);
    timer->setInterval(intervalMs);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, connection, onLost = std::move(onLost)] {
        if (connection.isConnected()) return;
        timer->stop();
        if (onLost) onLost();
    });
    timer->start();
}

}  // namespace nimbrel::platform
