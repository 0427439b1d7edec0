// Automation over a private session bus (the test runs inside dbus-run-session).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include "common/error.h"
#include "common/settings.h"
#include "platform/bindery_calls.h"
#include "platform/nwcalls_proto.h"
#include "platform/qt/dbus_automation.h"
#include "tests/common/temp_dir.h"
#include "tests/platform/fake_provider.h"
#include "tests/support/bus_probe.h"
#include "tests/support/private_bus.h"

namespace nimbrel::platform {
namespace {

using namespace nimbrel::nwproto;

// Lets the bus deliver until pred holds or 10 seconds pass.
template <typename Pred>
bool WaitFor(Pred pred) {
    QDeadlineTimer deadline(10000);
    while (!pred() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Asking once more after the loop counts a condition that came true during the last round of
    // events, even if the deadline ran out in that same round.
    return pred();
}

// The object served in these tests. Bump changes its first argument in place, Fail raises an error
// with known parts, and Value is a plain property, so a test can check results, by-reference
// arguments, errors and properties across the bus.
class Counter : public AutomationObject {
public:
    AutomationValue Call(const std::string& method, std::vector<AutomationValue>& args) override {
        if (method == "Fail") throw RaisedError(1234, "Counter", "failed\non purpose");
        if (method != "Bump") throw RaisedError(438, "Counter", "no such method");
        // By reference: the 16-bit value comes back increased.
        args.at(0) = static_cast<std::int16_t>(std::get<std::int16_t>(args.at(0)) + 1);
        // The copy is taken after the increase, so received[0] holds the new value: a caller that
        // sends 5 finds 6 here.
        received = args;
        return std::string("bumped");
    }
    AutomationValue Get(const std::string& property) override {
        // An unknown property reads as Empty and, in Set, is ignored without an error; only
        // unknown methods raise one.
        return property == "Value" ? AutomationValue{value} : AutomationValue{};
    }
    void Set(const std::string& property, const AutomationValue& v) override {
        if (property == "Value") value = AutomationInt(v);
    }
    // Static because the server makes the instances itself and a test has no direct pointer to
    // them. Each successful Bump on any Counter overwrites it, so it must be checked before the
    // next one.
    static inline std::vector<AutomationValue> received;
    std::int32_t value = 0;
};

class DBusAutomationTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so a missing bus shows as one
    // clear message rather than a row of failed calls.
    void SetUp() override { ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "no session bus"; }
};

TEST_F(DBusAutomationTest, CreateCallAndReleaseAcrossTheBus) {
    // The server gets a connection of its own, apart from sessionBus(), so it has its own unique
    // name and the calls below really cross the bus although both ends live in this process.
    QDBusConnection serverBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "server-side");
    DBusAutomationServer server(serverBus);
    ASSERT_TRUE(server.RegisterClass("Nimbrel.TestCounter", [] { return std::make_unique<Counter>(); }));

    DBusAutomationFactory factory(QDBusConnection::sessionBus(), 10000);
    // CreateObject takes no factory argument and uses the one set here. The factory is a local
    // variable, so the pointer is set back to nullptr before the test returns.
    SetAutomationFactory(&factory);
    {
        auto counter = CreateObject("Nimbrel.TestCounter");
        EXPECT_EQ(server.InstanceCount(), 1);
        AutomationObjectRef ref{"the.other", "/some/object"};
        // One value of each kind the call can carry: 16-bit number, text, Empty, boolean, object
        // reference and 32-bit number. -70000 lies below the 16-bit minimum of -32768, so it would
        // be damaged if the two integer widths were mixed up.
        std::vector<AutomationValue> args{std::int16_t{41}, std::string("text"), std::monostate{}, true, ref,
                                          std::int32_t{-70000}};
        EXPECT_EQ(AutomationText(counter->Call("Bump", args)), "bumped");
        // The increase was made in the server's copy; 41 turning into 42 here shows that changed
        // arguments travel back with the reply and are written into the caller's vector.
        EXPECT_EQ(std::get<std::int16_t>(args[0]), 42);
        ASSERT_EQ(Counter::received.size(), 6u);
        EXPECT_EQ(std::get<std::string>(Counter::received[1]), "text");
        EXPECT_TRUE(std::holds_alternative<std::monostate>(Counter::received[2]));
        EXPECT_EQ(std::get<bool>(Counter::received[3]), true);
        EXPECT_EQ(std::get<AutomationObjectRef>(Counter::received[4]), ref);
        EXPECT_EQ(std::get<std::int32_t>(Counter::received[5]), -70000);

        counter->Set("Value", std::int32_t{9});
        EXPECT_EQ(AutomationInt(counter->Get("Value")), 9);

        std::vector<AutomationValue> none;
        // An error thrown inside the server must come out of the proxy's Call as the same
        // RaisedError. Number, source and text are checked apart, and the line break in the text
        // must survive the trip.
        try {
            counter->Call("Fail", none);
            ADD_FAILURE() << "no error";
        } catch (const RaisedError& e) {
            EXPECT_EQ(e.Number(), 1234);
            EXPECT_EQ(e.Source(), "Counter");
            EXPECT_EQ(e.Description(), "failed\non purpose");
        }
    }
    // The proxy went at the end of the block above, but its release still has to be delivered to
    // the server on this thread. WaitFor keeps the events running until the count drops from 1 to
    // 0.
    EXPECT_TRUE(WaitFor([&] { return server.InstanceCount() == 0; })) << "release reaches the server";
    SetAutomationFactory(nullptr);
}

// An object that already exists is offered without registering a class. Only its reference is
// needed to bind to it, and since the test keeps its own shared pointer it can see directly that
// Set reached this very object and not a copy.
TEST_F(DBusAutomationTest, ExportedObjectIsReachableByReference) {
    QDBusConnection serverBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "exporter");
    DBusAutomationServer server(serverBus);
    auto counter = std::make_shared<Counter>();
    AutomationObjectRef ref = server.ExportObject(counter);
    DBusAutomationFactory factory(QDBusConnection::sessionBus(), 10000);
    auto bound = factory.Bind(ref);
    ASSERT_TRUE(bound);
    bound->Set("Value", std::int16_t{5});
    EXPECT_EQ(counter->value, 5);
}

QDBusMessage CallWaiting(const QDBusMessage& m) {
    // The server answers from this thread: wait with the event loop running.
    return QDBusConnection::sessionBus().call(m, QDBus::BlockWithGui, 10000);
}

// Arguments of the wrong shape are answered with an error and never read;
// the object goes on working (a created one and an exported one alike).
TEST_F(DBusAutomationTest, WrongArgumentShapesAreAnsweredWithAnError) {
    QDBusConnection serverBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "shapes");
    DBusAutomationServer server(serverBus);
    ASSERT_TRUE(server.RegisterClass("Nimbrel.ShapeCounter", [] { return std::make_unique<Counter>(); }));
    DBusAutomationFactory factory(QDBusConnection::sessionBus(), 10000);
    SetAutomationFactory(&factory);
    auto created = CreateObject("Nimbrel.ShapeCounter");
    const AutomationObjectRef exported = server.ExportObject(std::make_shared<Counter>());
    // The created object is reached through the reference its proxy reports, the exported one
    // through the reference ExportObject returned, so both run through the same malformed calls.
    const AutomationObjectRef targets[] = {*created->Reference(), exported};

    for (const AutomationObjectRef& target : targets) {
        const QString service = QString::fromStdString(target.busName), path = QString::fromStdString(target.path);
        for (const testing::MalformedCall& bad : testing::MalformedObjectCalls(service, path)) {
            QDBusMessage reply = CallWaiting(bad.message);
            EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << bad.what.toStdString() << " on " << target.path;
            EXPECT_EQ(reply.errorName(), "org.nimbrel.Automation.Error") << bad.what.toStdString();
        }
        // Binding anew and calling Bump after the whole series shows that none of the malformed
        // calls ended the object or its registration.
        auto object = factory.Bind(target);
        std::vector<AutomationValue> args{std::int16_t{1}};
        EXPECT_EQ(AutomationText(object->Call("Bump", args)), "bumped") << "still serving " << target.path;
    }
    // The factory object of a class sits at the class name turned into a path:
    // Nimbrel.ShapeCounter becomes /Nimbrel/ShapeCounter.
    const testing::MalformedCall create = testing::MalformedCreateInstance(serverBus.baseService(), "/Nimbrel/ShapeCounter");
    EXPECT_EQ(CallWaiting(create.message).type(), QDBusMessage::ErrorMessage);
    // The count of 1 is the created object alone: exported objects are not counted, and the
    // proxies bound in the loop did not release it when they went out of scope.
    EXPECT_EQ(server.InstanceCount(), 1) << "the malformed Release and CreateInstance changed nothing";

    // Inside a valid list, a value of a shape we do not use arrives as Empty.
    QDBusArgument map;
    map.beginMap(QMetaType::fromType<int>(), QMetaType::fromType<int>());
    map.beginMapEntry();
    map << 1 << 2;
    map.endMapEntry();
    map.endMap();
    // Built by hand because AutomationValue has no kind for a map, so the proxy's Call could not
    // send one. Invoke takes the method name and one list, with every value wrapped in a
    // QDBusVariant of its own.
    QDBusMessage m = QDBusMessage::createMethodCall(QString::fromStdString(targets[0].busName),
                                                    QString::fromStdString(targets[0].path), "org.nimbrel.Automation",
                                                    "Invoke");
    m << QString("Bump")
      << QVariantList{QVariant::fromValue(QDBusVariant(QVariant::fromValue<short>(5))),
                      QVariant::fromValue(QDBusVariant(QVariant::fromValue(map)))};
    ASSERT_EQ(CallWaiting(m).type(), QDBusMessage::ReplyMessage);
    ASSERT_EQ(Counter::received.size(), 2u);
    // 5 was sent and Bump stored its arguments after the increase, hence 6. The map beside it
    // becomes Empty without spoiling the rest of the call.
    EXPECT_EQ(std::get<std::int16_t>(Counter::received[0]), 6);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(Counter::received[1]));
    created.reset();
    SetAutomationFactory(nullptr);
}

// A class of one object per process gives its name up at the first
// creation: the next creation reaches another server, and a creation that
// still reaches the first is refused as taken.
TEST_F(DBusAutomationTest, OneObjectPerProcessHandsTheNameOn) {
    // Two connections stand in for two processes, since each has its own unique name on the bus
    // and can own a class name independently of the other.
    QDBusConnection firstBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "first-process");
    QDBusConnection secondBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "second-process");
    DBusAutomationServer first(firstBus), second(secondBus);
    auto make = [] { return std::make_unique<Counter>(); };
    // The last argument makes this a class of one object per process; the earlier tests leave it
    // out and keep their name after a creation.
    ASSERT_TRUE(first.RegisterClass("Nimbrel.OneEach", make, true));
    DBusAutomationFactory factory(QDBusConnection::sessionBus(), 10000);
    SetAutomationFactory(&factory);
    auto* bus = QDBusConnection::sessionBus().interface();

    auto one = CreateObject("Nimbrel.OneEach");
    // The object is known by the connection's unique name and not by the class name. That is why
    // it can still be called after the class name has been given up.
    EXPECT_EQ(one->Reference()->busName, firstBus.baseService().toStdString());
    EXPECT_FALSE(bus->isServiceRegistered("Nimbrel.OneEach").value());
    std::vector<AutomationValue> args{std::int16_t{1}};
    EXPECT_EQ(AutomationText(one->Call("Bump", args)), "bumped") << "served under the unique name";

    // Addressed to the first server's unique name, because the class name no longer leads there.
    // This plays a creation that was already on its way when the name was given up; it gets its
    // own error name, Taken, and adds no second object.
    QDBusMessage again = QDBusMessage::createMethodCall(firstBus.baseService(), "/Nimbrel/OneEach",
                                                        "org.nimbrel.AutomationFactory", "CreateInstance");
    EXPECT_EQ(CallWaiting(again).errorName(), "org.nimbrel.Automation.Taken");
    EXPECT_EQ(first.InstanceCount(), 1);

    // This succeeds because the first server has let go of the name; the next CreateObject then
    // ends up at the second connection, as its unique name proves.
    ASSERT_TRUE(second.RegisterClass("Nimbrel.OneEach", make, true));
    auto two = CreateObject("Nimbrel.OneEach");
    EXPECT_EQ(two->Reference()->busName, secondBus.baseService().toStdString());
    one.reset();
    two.reset();
    SetAutomationFactory(nullptr);
}

// A class nobody offers must raise the agreed error number. ADD_FAILURE catches the other outcome,
// in which CreateObject returns as if nothing were wrong.
TEST_F(DBusAutomationTest, UnknownClassCannotBeCreated) {
    DBusAutomationFactory factory(QDBusConnection::sessionBus(), 10000);
    SetAutomationFactory(&factory);
    try {
        CreateObject("Nimbrel.NobodyHome");
        ADD_FAILURE() << "created";
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.Number(), kErrorCannotCreateObject);
    }
    SetAutomationFactory(nullptr);
}

// The bindery service as its own process, backed by a fake provider.
TEST_F(DBusAutomationTest, BinderyServiceAnswersFromTheProvider) {
    testing::TempDir dir;
    // Every request starts with a 16-bit operation, and every answer with a 32-bit result where 0
    // means success. The scan answers kNWNoSuchObject at once, so a search of the network finds no
    // servers; the empty fields after it only complete the shape of the reply.
    testing::FakeProvider provider(dir.File("p.sock"), [](const Bytes& request) -> std::optional<Bytes> {
        Reader r(request);
        auto op = r.U16();
        Writer w;
        if (op == kNWWorkstationConnectionNumber) return w.U32(0).U16(27).Data();
        if (op == kNWGetDefaultConnectionID) return w.U32(0).U32(4).Data();
        if (op == kNWScanObject) return w.U32(kNWNoSuchObject).U32(0).Text("").U16(0).U8(0).U8(0).U8(0).Data();
        return w.U32(kBadRequest).Data();
    });
    QProcess service;
    // The service is a separate process and learns of the fake provider and the temporary settings
    // folder only through these variables, so they must be in place before start.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NIMBREL_PROVIDER_SOCKET", QString::fromStdString(provider.Path()));
    env.insert("NIMBREL_CONFIG_DIR", QString::fromStdString(dir.Path()));
    service.setProcessEnvironment(env);
    service.start(NIMBREL_TEST_BINDERY, {});
    ASSERT_TRUE(service.waitForStarted(10000));
    auto* bus = QDBusConnection::sessionBus().interface();
    // waitForStarted only says that the process exists. Creating an object needs the service's
    // name on the bus, which it takes some time later.
    ASSERT_TRUE(WaitFor([&] { return bus->isServiceRegistered(kBinderyCallsProgId).value(); }));

    DBusAutomationFactory factory(QDBusConnection::sessionBus(), 10000);
    SetAutomationFactory(&factory);
    {
        auto bindery = CreateObject(kBinderyCallsProgId);
        std::vector<AutomationValue> args{std::string("ALPHA_NW")};
        EXPECT_EQ(AutomationInt(bindery->Call("ConnectionNumber", args)), 27);
        // An entry left from an earlier search is planted first. As the provider reports no
        // servers, the new search must clear it from the list and not merely leave the file alone.
        WriteSettingText("NCP SERVERS", "Server1", "OLD", dir.File("mavren.ini"));
        std::vector<AutomationValue> file{dir.File("mavren.ini")};
        bindery->Call("Find_NCP_CDServers_InTheNetwork", file);
        EXPECT_EQ(ReadSettingText("NCP SERVERS", "Server1", "", dir.File("mavren.ini")), "");
    }
    SetAutomationFactory(nullptr);
    // The last object released ends the service.
    EXPECT_TRUE(service.waitForFinished(10000));
    // Reached with a running process only if the expectation above failed; the process is then
    // ended here so it does not outlast the test.
    if (service.state() != QProcess::NotRunning) {
        service.kill();
        service.waitForFinished(5000);
    }
}

// The bindery service ends with its bus, activated or started by hand with
// --stay, instead of staying behind with nothing to serve; before that it
// answers calls of the wrong shape with an error.
TEST_F(DBusAutomationTest, BinderyServiceEndsWithItsBus) {
    // Each round has a bus of its own, because ending the bus is what the round is about.
    for (const bool activated : {true, false}) {
        SCOPED_TRACE(activated ? "activated by the bus" : "started by hand with --stay");
        testing::PrivateBus bus(NIMBREL_TEST_BUS_CONFIG);
        ASSERT_TRUE(bus.Running());
        QDBusConnection connection = bus.Connection();
        QProcess byHand;
        if (!activated) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("DBUS_SESSION_BUS_ADDRESS", bus.Address());
            byHand.setProcessEnvironment(env);
            byHand.start(NIMBREL_TEST_BINDERY, {"--stay"});
            ASSERT_TRUE(byHand.waitForStarted(10000));
            // A service started by hand must have taken its name first. In the activated round
            // there is nothing to wait for: the creation below makes the bus start the service.
            ASSERT_TRUE(WaitFor([&] { return connection.interface()->isServiceRegistered(kBinderyCallsProgId).value(); }));
        }
        // The factory works on the private bus and is called directly, so the factory used by
        // CreateObject is left untouched.
        DBusAutomationFactory factory(connection, 10000);
        std::unique_ptr<AutomationObject> bindery = factory.Create(kBinderyCallsProgId);
        ASSERT_TRUE(bindery);
        const AutomationObjectRef ref = *bindery->Reference();
        // Asking the bus for the process covers both rounds, as an activated service is no child
        // of this test. It has to happen before bus.End(), while there is still a bus to ask.
        const pid_t pid = testing::ProcessOfBusName(connection, QString::fromStdString(ref.busName));
        ASSERT_GT(pid, 0);
        testing::KillAtScopeExit reaper(pid);
        for (const testing::MalformedCall& bad :
             testing::MalformedObjectCalls(QString::fromStdString(ref.busName), QString::fromStdString(ref.path))) {
            // Plain blocking is enough here, unlike in CallWaiting, because the service answers
            // from another process and does not need this thread's event loop.
            const QDBusMessage reply = connection.call(bad.message, QDBus::Block, 10000);
            EXPECT_EQ(reply.errorName(), "org.nimbrel.Automation.Error") << bad.what.toStdString();
        }
        std::vector<AutomationValue> args{std::string("ALPHA_NW")};
        // Only the absence of an error counts; no provider was set up here, so the number itself
        // says nothing.
        EXPECT_NO_THROW(bindery->Call("ConnectionNumber", args)) << "still serving";

        bus.End();
        // Looks every 50 ms for up to 5 seconds, so the test goes on as soon as the process is
        // gone instead of sleeping for a fixed time.
        QDeadlineTimer deadline(5000);
        while (!testing::ProcessEnded(pid) && !deadline.hasExpired()) QThread::msleep(50);
        EXPECT_TRUE(testing::ProcessEnded(pid)) << "still running without a bus";
        bindery.reset();
        if (!activated && !byHand.waitForFinished(5000)) {
            byHand.kill();
            byHand.waitForFinished(5000);
        }
    }
}

}  // namespace
}  // namespace nimbrel::platform

int main(int argc, char** argv) {
    // Qt's bus connections and processEvents need an application object, so it is made before any
    // test runs and lives until they have all finished.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
