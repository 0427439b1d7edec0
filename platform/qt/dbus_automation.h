// Automation over the session D-Bus. A programmatic identifier is a bus
// name ("Corvane.RemoteConsole"); its class object lives at the path made of
// the identifier ("/Corvane/RemoteConsole") and makes one bus object per
// creation. The class cannot be created (429) when the name has no owner
// and the bus cannot start one.
#pragma once

#include <QDBusConnection>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/automation.h"

namespace nimbrel::platform {

// The run-time error of an object whose process went away.
constexpr int kErrorServerUnavailable = 462;
// An object that did not answer within the bound: ETIMEDOUT of the C library
// (RaisedError in ErrorSpace::System).
constexpr int kErrorNoAnswer = 110;
// The source of errors the bus layer raises itself (not the peer's own).
inline constexpr const char* kAutomationSource = "Automation";

class DBusAutomationFactory : public AutomationFactory {
public:
    // timeoutMs bounds every call (a busy server answers an error, never hangs the caller).
    explicit DBusAutomationFactory(QDBusConnection connection = QDBusConnection::sessionBus(), int timeoutMs = 120000);
    std::unique_ptr<AutomationObject> Create(const std::string& progId) override;
    std::unique_ptr<AutomationObject> Bind(const AutomationObjectRef& ref) override;
    const QDBusConnection& Connection() const { return connection_; }
    int Timeout() const { return timeoutMs_; }

private:
    QDBusConnection connection_;
    int timeoutMs_;
};

class DBusAutomationServer {
public:
    explicit DBusAutomationServer(QDBusConnection connection = QDBusConnection::sessionBus());
    ~DBusAutomationServer();
    DBusAutomationServer(const DBusAutomationServer&) = delete;
    DBusAutomationServer& operator=(const DBusAutomationServer&) = delete;

    // Offers the class under its identifier; false when the name is taken
    // or the bus is not there. With oneObjectPerProcess the process gives the
    // name up at its first creation, so the bus starts a new process for the
    // next one; a creation that still reaches it is refused (kTakenErrorName)
    // and the factory asks the bus again.
    bool RegisterClass(const std::string& progId, AutomationClassFactory factory, bool oneObjectPerProcess = false);
    // Makes an object of this process reachable by others (handed over as a reference).
    AutomationObjectRef ExportObject(std::shared_ptr<AutomationObject> object);
    void UnexportObject(const AutomationObjectRef& ref);

    // Objects created through a class and not yet released.
    int InstanceCount() const;
    // Called after a creation or a release with the new count.
    std::function<void(int)> onInstanceCountChanged;

    // Bookkeeping for the bus objects (not for callers).
    struct Entry;
    void Release(const QString& path);
    QString AddInstance(const QString& classPath, std::shared_ptr<AutomationObject> object);
    void GiveUpName(const QString& name);

private:
    QDBusConnection connection_;
    std::map<QString, std::unique_ptr<Entry>> entries_;
    std::vector<std::unique_ptr<class QDBusVirtualObject>> classes_;
    std::vector<QString> registeredPaths_;
    std::vector<QString> registeredNames_;
    bool objectsRegistered_ = false;
    int instances_ = 0;
    int nextId_ = 1;
};

}  // namespace nimbrel::platform
