/*
 * Carries automation calls between processes over D-Bus: a proxy on the calling side, a dispatcher
 * on the serving side. CreateInstance on a class path yields an object path, and the proxy made
 * from it turns each call, read or write into one bus message. On the server Qt hands the message
 * to a node, which looks its target up by path in the entries_ map shared by the server's nodes.
 * Errors cross as one text of number, source and description, written by ErrorReply and taken
 * apart by RaiseReplyError, so both must keep the same layout.
 */
#include "platform/qt/dbus_automation.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>

#include <algorithm>

#include "common/error.h"
#include "platform/qt/dbus_values.h"

namespace nimbrel::platform {

using namespace nimbrel::platform::dbus;

namespace {

constexpr const char* kSource = kAutomationSource;
constexpr int kErrorWrongArguments = 450;

// True when the peer still holds its name on the bus: a call it left
// unanswered timed out; a peer that is gone took its name along.
bool StillThere(const QDBusConnection& connection, const QString& bus) {
    QDBusConnectionInterface* daemon = connection.interface();
    return daemon && daemon->isServiceRegistered(bus).value();
}

// Sorts a failed call into three kinds: the peer's own error with its number and source, no answer
// in time, and a server that is gone.
[[noreturn]] void RaiseReplyError(const QDBusMessage& reply, const QDBusConnection& connection, const QString& bus) {
    if (reply.errorName() == kErrorName) {
        // "number\nsource\ndescription" from our own servers.
        QStringList parts = reply.errorMessage().split('\n');
        if (parts.size() >= 3) {
            bool ok = false;
            int number = parts[0].toInt(&ok);
            QString description = QStringList(parts.mid(2)).join('\n');
            if (ok) throw RaisedError(number, parts[1].toStdString(), description.toStdString());
        }
        throw RaisedError(kErrorAutomation, kSource, reply.errorMessage().toStdString());
    }
    const std::string raw = (reply.errorName() + ": " + reply.errorMessage()).toStdString();
    // The bus answers NoReply both for a bound that ran out and for a peer
    // that left without answering; only the first leaves the peer on the bus.
    const bool noReply = reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
                         reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.Timeout");
    if (noReply && StillThere(connection, bus)) throw RaisedError(kErrorNoAnswer, kSource, raw, ErrorSpace::System);
    throw RaisedError(kErrorServerUnavailable, kSource, raw);
}

// Proxy for one remote object. An owned proxy comes from Create and releases the object when it
// dies, which also ends it for others holding its reference; one from Bind only refers to it.
class DBusObject : public AutomationObject {
public:
    DBusObject(QDBusConnection connection, QString bus, QString path, bool owned, int timeoutMs)
        : connection_(std::move(connection)), bus_(std::move(bus)), path_(std::move(path)), owned_(owned),
          timeoutMs_(timeoutMs) {}
    ~DBusObject() override {
        if (owned_) {
            // Sent without waiting for a reply: a destructor must not block on a dead server or
            // throw its error.
            QDBusMessage m = QDBusMessage::createMethodCall(bus_, path_, kInterface, "Release");
            connection_.call(m, QDBus::NoBlock);
        }
    }

    AutomationValue Call(const std::string& method, std::vector<AutomationValue>& args) override {
        QDBusMessage m = QDBusMessage::createMethodCall(bus_, path_, kInterface, "Invoke");
        m << QString::fromStdString(method) << ToList(args);
        QDBusMessage reply = Send(m);
        const QList<QVariant> out = reply.arguments();
        // Checked before out is indexed: "vav" is the result followed by the argument list, so
        // out[0] and out[1] both exist.
        if (reply.signature() != QLatin1String("vav"))
            throw RaisedError(kErrorAutomation, kSource, "Malformed reply to " + method);
        std::vector<AutomationValue> changed = FromList(out[1]);
        // This is how changed arguments reach the caller. A list of another length cannot be
        // matched to them, so args then stays as it was.
        if (changed.size() == args.size()) args = std::move(changed);
        return FromVariant(out[0]);
    }

    AutomationValue Get(const std::string& property) override {
        QDBusMessage m = QDBusMessage::createMethodCall(bus_, path_, kInterface, "GetProperty");
        m << QString::fromStdString(property);
        QDBusMessage reply = Send(m);
        if (reply.signature() != QLatin1String("v"))
            throw RaisedError(kErrorAutomation, kSource, "Malformed reply to " + property);
        return FromVariant(reply.arguments()[0]);
    }

    void Set(const std::string& property, const AutomationValue& value) override {
        QDBusMessage m = QDBusMessage::createMethodCall(bus_, path_, kInterface, "SetProperty");
        // The QDBusVariant wrapper makes the value go out as type v; a bare string would give the
        // signature "ss" where the server expects "sv".
        m << QString::fromStdString(property) << QVariant::fromValue(QDBusVariant(ToVariant(value)));
        Send(m);
    }

    std::optional<AutomationObjectRef> Reference() const override {
        return AutomationObjectRef{bus_.toStdString(), path_.toStdString()};
    }

    void SetCallTimeout(int ms) override { timeoutMs_ = ms; }

private:
    // Every error reply leaves here as an exception. The proxy must outlive the wait, since
    // connection_ and bus_ are read after it.
    QDBusMessage Send(const QDBusMessage& m) {
        // Runs the event loop while waiting, so that the other side may call back into us.
        QDBusMessage reply = connection_.call(m, QDBus::BlockWithGui, timeoutMs_);
        if (reply.type() == QDBusMessage::ErrorMessage) RaiseReplyError(reply, connection_, bus_);
        return reply;
    }

    QDBusConnection connection_;
    QString bus_;
    QString path_;
    bool owned_;
    int timeoutMs_;
};

QDBusMessage ErrorReply(const QDBusMessage& call, int number, const std::string& source, const std::string& text) {
    return call.createErrorReply(kErrorName, QString::number(number) + "\n" + QString::fromStdString(source) + "\n" +
                                                 QString::fromStdString(text));
}

// What each member takes; a message of another shape is answered with an
// error and never read (a reader walking the wrong shape ends the process).
const char* ExpectedSignature(const QString& member) {
    if (member == "Invoke") return "sav";
    if (member == "GetProperty") return "s";
    if (member == "SetProperty") return "sv";
    if (member == "Release" || member == "CreateInstance") return "";
    // SignatureFits lets an unknown member pass, and the node that received it decides how to
    // refuse it.
    return nullptr;
}

// False (with the error sent) when a known member came with other arguments.
bool SignatureFits(const QDBusMessage& message, const QDBusConnection& connection) {
    const char* expected = ExpectedSignature(message.member());
    if (!expected || message.signature() == QLatin1String(expected)) return true;
    connection.send(ErrorReply(message, kErrorWrongArguments, kSource,
                               "Wrong number of arguments or invalid property assignment: " +
                                   message.member().toStdString() + " takes (" + expected + "), not (" +
                                   message.signature().toStdString() + ")"));
    return false;
}

// Must agree with ExpectedSignature and with the replies handleMessage builds: the in arguments of
// Invoke make "sav", its out arguments the "vav" that DBusObject::Call insists on.
const char* kIntrospection =
    "  <interface name=\"org.nimbrel.Automation\">\n"
    "    <method name=\"Invoke\"><arg direction=\"in\" type=\"s\"/><arg direction=\"in\" type=\"av\"/>"
    "<arg direction=\"out\" type=\"v\"/><arg direction=\"out\" type=\"av\"/></method>\n"
    "    <method name=\"GetProperty\"><arg direction=\"in\" type=\"s\"/><arg direction=\"out\" type=\"v\"/></method>\n"
    "    <method name=\"SetProperty\"><arg direction=\"in\" type=\"s\"/><arg direction=\"in\" type=\"v\"/></method>\n"
    "    <method name=\"Release\"/>\n"
    "  </interface>\n";

}  // namespace

struct DBusAutomationServer::Entry {
    std::shared_ptr<AutomationObject> object;
    bool created = false;  // through a class: counts as an instance, may be released
};

namespace {

// Every object of this server under one registration: the path picks the entry.
class ObjectsNode : public QDBusVirtualObject {
public:
    ObjectsNode(DBusAutomationServer& server, std::map<QString, std::unique_ptr<DBusAutomationServer::Entry>>& entries)
        : server_(server), entries_(entries) {}

    QString introspect(const QString&) const override { return kIntrospection; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // A D-Bus call may leave the interface out, so an empty one is accepted. Returning false,
        // also for a path already released, leaves the refusal to Qt.
        if (message.interface() != kInterface && !message.interface().isEmpty()) return false;
        auto it = entries_.find(message.path());
        if (it == entries_.end()) return false;
        // The copy keeps the object alive for the whole call: its method may run the event loop,
        // and a Release arriving meanwhile erases the entry.
        std::shared_ptr<AutomationObject> object = it->second->object;
        const QList<QVariant> in = message.arguments();
        const QString member = message.member();
        if (!SignatureFits(message, connection)) return true;
        try {
            if (member == "Invoke" && in.size() == 2) {
                std::vector<AutomationValue> args = FromList(in[1]);
                AutomationValue result = object->Call(in[0].toString().toStdString(), args);
                connection.send(message.createReply(QList<QVariant>{QVariant::fromValue(QDBusVariant(ToVariant(result))),
                                                                    ToList(args)}));
            } else if (member == "GetProperty" && in.size() == 1) {
                AutomationValue v = object->Get(in[0].toString().toStdString());
                connection.send(message.createReply(QVariant::fromValue(QDBusVariant(ToVariant(v)))));
            } else if (member == "SetProperty" && in.size() == 2) {
                object->Set(in[0].toString().toStdString(), FromVariant(in[1]));
                connection.send(message.createReply());
            } else if (member == "Release") {
                // The reply goes first because Release can bring the count to zero, and the
                // callback may then end the process. An exported object gets the same reply but
                // stays in place.
                connection.send(message.createReply());
                server_.Release(message.path());
            } else {
                connection.send(ErrorReply(message, 438, kSource, "Object doesn't support this property or method"));
            }
        } catch (const RaisedError& e) {
            // The object's own number and source pass through unchanged; other standard exceptions
            // get the general automation number.
            connection.send(ErrorReply(message, e.Number(), e.Source(), e.Description()));
        } catch (const std::exception& e) {
            connection.send(ErrorReply(message, kErrorAutomation, kSource, e.what()));
        }
        return true;
    }

private:
    DBusAutomationServer& server_;
    std::map<QString, std::unique_ptr<DBusAutomationServer::Entry>>& entries_;
};

// Serves a class path and everything below it with one registration. Creation is handled here;
// messages for instance paths go on to the ObjectsNode it owns.
class ClassNode : public QDBusVirtualObject {
public:
    ClassNode(DBusAutomationServer& server, QString progId, QString classPath, AutomationClassFactory factory,
              std::unique_ptr<ObjectsNode> objects, bool oneObjectPerProcess)
        : server_(server), progId_(std::move(progId)), classPath_(std::move(classPath)), factory_(std::move(factory)),
          objects_(std::move(objects)), oneObjectPerProcess_(oneObjectPerProcess) {}

    QString introspect(const QString& path) const override {
        if (path != classPath_) return objects_->introspect(path);
        return "  <interface name=\"org.nimbrel.AutomationFactory\">\n"
               "    <method name=\"CreateInstance\"><arg direction=\"out\" type=\"o\"/></method>\n"
               "  </interface>\n";
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.path() != classPath_) return objects_->handleMessage(message, connection);
        if (message.member() != "CreateInstance") return false;
        if (!SignatureFits(message, connection)) return true;
        // A request may already be on its way here when the name is given up. The separate error
        // name lets Create tell this refusal from a failure and retry.
        if (oneObjectPerProcess_ && created_) {
            connection.send(message.createErrorReply(
                kTakenErrorName, "This process serves one " + progId_ + " object and has it; ask the bus again"));
            return true;
        }
        try {
            std::unique_ptr<AutomationObject> object = factory_();
            if (!object) throw RaisedError(kErrorCannotCreateObject, kSource, "The class refused to create an object");
            QString path = server_.AddInstance(classPath_, std::move(object));
            if (oneObjectPerProcess_) {
                // Set only after a success, so a failed creation leaves the process free to try
                // again.
                created_ = true;
                // The object stays reachable under our unique name; the next
                // creation starts a process of its own.
                server_.GiveUpName(progId_);
            }
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
        } catch (const RaisedError& e) {
            connection.send(ErrorReply(message, e.Number(), e.Source(), e.Description()));
        }
        return true;
    }

private:
    DBusAutomationServer& server_;
    QString progId_;
    QString classPath_;
    AutomationClassFactory factory_;
    std::unique_ptr<ObjectsNode> objects_;
    bool oneObjectPerProcess_;
    bool created_ = false;
};

}  // namespace

DBusAutomationFactory::DBusAutomationFactory(QDBusConnection connection, int timeoutMs)
    : connection_(std::move(connection)), timeoutMs_(timeoutMs) {}

// Answers nullptr when the class cannot be had, and throws through RaiseReplyError only after a
// creation went unanswered.
std::unique_ptr<AutomationObject> DBusAutomationFactory::Create(const std::string& progId) {
    if (!connection_.isConnected()) return nullptr;
    const QString bus = QString::fromStdString(progId);
    QDBusConnectionInterface* bus_interface = connection_.interface();
    if (!bus_interface) return nullptr;
    if (!bus_interface->isServiceRegistered(bus).value()) {
        // Not running: the bus may know how to start it.
        if (!bus_interface->startService(bus).isValid()) return nullptr;
    }
    QDBusMessage m = QDBusMessage::createMethodCall(bus, ClassPath(progId), kFactoryInterface, "CreateInstance");
    QDBusMessage reply = connection_.call(m, QDBus::BlockWithGui, timeoutMs_);
    // A one-object process that was asked twice at once has given the name up
    // by now: the bus starts a fresh one for us.
    for (int again = 0; again < 3 && reply.errorName() == kTakenErrorName; ++again) {
        // Up to four creation calls in all. Each round looks whether another process owns the name
        // by now, and has one started only if nobody does.
        if (!bus_interface->isServiceRegistered(bus).value() && !bus_interface->startService(bus).isValid())
            return nullptr;
        reply = connection_.call(m, QDBus::BlockWithGui, timeoutMs_);
    }
    // A class that took the call and never answered is not a class that
    // cannot be created: starting another console program would not help.
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply") && StillThere(connection_, bus))
        RaiseReplyError(reply, connection_, bus);
    // Other failures end as nullptr too; the number and text of an error raised by the class stop
    // here.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return nullptr;
    QString path = qvariant_cast<QDBusObjectPath>(reply.arguments()[0]).path();
    if (path.isEmpty()) return nullptr;
    // reply.service() is the sender's unique name and ties the proxy to the very process that made
    // the object, while the well-known name may pass to another process. The proxy is owned, so
    // its end releases the instance.
    return std::make_unique<DBusObject>(connection_, reply.service().isEmpty() ? bus : reply.service(), path, true,
                                        timeoutMs_);
}

std::unique_ptr<AutomationObject> DBusAutomationFactory::Bind(const AutomationObjectRef& ref) {
    if (!connection_.isConnected() || ref.busName.empty() || ref.path.empty()) return nullptr;
    // Nothing is sent here: a reference to an object that is gone still gives a proxy, and the
    // first call on it fails.
    return std::make_unique<DBusObject>(connection_, QString::fromStdString(ref.busName),
                                        QString::fromStdString(ref.path), false, timeoutMs_);
}

DBusAutomationServer::DBusAutomationServer(QDBusConnection connection) : connection_(std::move(connection)) {}

DBusAutomationServer::~DBusAutomationServer() {
    // The bus must forget the nodes before they go.
    for (const QString& name : registeredNames_) connection_.unregisterService(name);
    // UnregisterTree takes the paths below along. Qt holds plain pointers to the nodes, which
    // classes_ destroys right after this body.
    for (const QString& path : registeredPaths_) connection_.unregisterObject(path, QDBusConnection::UnregisterTree);
}

bool DBusAutomationServer::RegisterClass(const std::string& progId, AutomationClassFactory factory,
                                         bool oneObjectPerProcess) {
    if (!connection_.isConnected()) return false;
    const QString classPath = ClassPath(progId);
    auto node = std::make_unique<ClassNode>(*this, QString::fromStdString(progId), classPath, std::move(factory),
                                            std::make_unique<ObjectsNode>(*this, entries_), oneObjectPerProcess);
    if (!connection_.registerVirtualObject(classPath, node.get(), QDBusConnection::SubPath)) return false;
    // Stored, and its path noted, before the name is tried: if that fails, Qt still points to the
    // node until the destructor unregisters the path.
    classes_.push_back(std::move(node));
    registeredPaths_.push_back(classPath);
    // The name comes last: once it is owned, calls may arrive, and the class object must be there
    // to answer.
    if (!connection_.registerService(QString::fromStdString(progId))) return false;
    registeredNames_.push_back(QString::fromStdString(progId));
    return true;
}

QString DBusAutomationServer::AddInstance(const QString& classPath, std::shared_ptr<AutomationObject> object) {
    // nextId_ also numbers exported objects and never goes back, so a stale path cannot reach a
    // newer object. If the first instance is /Corvane/RemoteConsole/instance1, an object exported
    // next is /nimbrel/objects/object2.
    QString path = classPath + "/instance" + QString::number(nextId_++);
    entries_[path] = std::make_unique<Entry>(Entry{std::move(object), true});
    ++instances_;
    if (onInstanceCountChanged) onInstanceCountChanged(instances_);
    return path;
}

void DBusAutomationServer::GiveUpName(const QString& name) {
    // Dropping the name from the list keeps the destructor from unregistering it again. A second
    // call finds nothing and does nothing.
    auto it = std::find(registeredNames_.begin(), registeredNames_.end(), name);
    if (it == registeredNames_.end()) return;
    connection_.unregisterService(name);
    registeredNames_.erase(it);
}

AutomationObjectRef DBusAutomationServer::ExportObject(std::shared_ptr<AutomationObject> object) {
    static const QString root = "/nimbrel/objects";
    // One node serves all exported objects. The flag turns true only on success, so a failed
    // registration is tried again at the next export.
    if (!objectsRegistered_) {
        auto node = std::make_unique<ObjectsNode>(*this, entries_);
        objectsRegistered_ = connection_.registerVirtualObject(root, node.get(), QDBusConnection::SubPath);
        if (objectsRegistered_) registeredPaths_.push_back(root);
        classes_.push_back(std::move(node));
    }
    QString path = root + "/object" + QString::number(nextId_++);
    // With created false, a Release from the bus leaves the object alone and it never enters
    // instances_; UnexportObject is what removes it.
    entries_[path] = std::make_unique<Entry>(Entry{std::move(object), false});
    return AutomationObjectRef{connection_.baseService().toStdString(), path.toStdString()};
}

void DBusAutomationServer::UnexportObject(const AutomationObjectRef& ref) {
    entries_.erase(QString::fromStdString(ref.path));
}

void DBusAutomationServer::Release(const QString& path) {
    auto it = entries_.find(path);
    // A repeated Release finds no entry, so the count drops once per created object and cannot go
    // below zero.
    if (it == entries_.end() || !it->second->created) return;
    entries_.erase(it);
    --instances_;
    if (onInstanceCountChanged) onInstanceCountChanged(instances_);
}

int DBusAutomationServer::InstanceCount() const { return instances_; }

}  // namespace nimbrel::platform
