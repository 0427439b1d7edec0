// Automation over a private session bus (the test runs inside dbus-run-session).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QProcess>

#include "common/error.h"
#include "common/settings.h"
#include "platform/bindery_calls.h"
#include "platform/nwcalls_proto.h"
#include "platform/qt/dbus_automation.h"
#include "tests/common/temp_dir.h"
#include "tests/platform/fake_provider.h"

namespace nimbrel::platform {
namespace {

using namespace nimbrel::nwproto;

// Lets the bus deliver until pred holds or 10 seconds pass.
template <typename Pred>
bool WaitFor(Pred pred) {
    QDeadlineTimer deadline(10000);
    while (!pred() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return pred();
}

class Counter : public AutomationObject {
public:
    AutomationValue Call(const std::string& method, std::vector<AutomationValue>& args) override {
        if (method == "Fail") throw RaisedError(1234, "Counter", "failed\non purpose");
        if (method != "Bump") throw RaisedError(438, "Counter", "no such method");
        // By reference: the 16-bit value comes back increased.
        args.at(0) = static_cast<std::int16_t>(std::get<std::int16_t>(args.at(0)) + 1);
        received = args;
        return std::string("bumped");
    }
    AutomationValue Get(const std::string& property) override {
        return property == "Value" ? AutomationValue{value} : AutomationValue{};
    }
    void Set(const std::string& property, const AutomationValue& v) override {
        if (property == "Value") value = AutomationInt(v);
    }
    static inline std::vector<AutomationValue> received;
    std::int32_t value = 0;
};

class DBusAutomationTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "no session bus"; }
};

TEST_F(DBusAutomationTest, CreateCallAndReleaseAcrossTheBus) {
    QDBusConnection serverBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "server-side");
    DBusAutomationServer server(serverBus);
    ASSERT_TRUE(server.RegisterClass("Nimbrel.TestCounter", [] { return std::make_unique<Counter>(); }));

    DBusAutomationFactory factory(QDBusConnection::sessionBus(), 10000);
    SetAutomationFactory(&factory);
    {
        auto counter = CreateObject("Nimbrel.TestCounter");
        EXPECT_EQ(server.InstanceCount(), 1);
        AutomationObjectRef ref{"the.other", "/some/object"};
        std::vector<AutomationValue> args{std::int16_t{41}, std::string("text"), std::monostate{}, true, ref,
                                          std::int32_t{-70000}};
        EXPECT_EQ(AutomationText(counter->Call("Bump", args)), "bumped");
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
        try {
            counter->Call("Fail", none);
            ADD_FAILURE() << "no error";
        } catch (const RaisedError& e) {
            EXPECT_EQ(e.Number(), 1234);
            EXPECT_EQ(e.Source(), "Counter");
            EXPECT_EQ(e.Description(), "failed\non purpose");
        }
    }
    EXPECT_TRUE(WaitFor([&] { return server.InstanceCount() == 0; })) << "release reaches the server";
    SetAutomationFactory(nullptr);
}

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
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NIMBREL_PROVIDER_SOCKET", QString::fromStdString(provider.Path()));
    env.insert("NIMBREL_CONFIG_DIR", QString::fromStdString(dir.Path()));
    service.setProcessEnvironment(env);
    service.start(NIMBREL_TEST_BINDERY, {});
    ASSERT_TRUE(service.waitForStarted(10000));
    auto* bus = QDBusConnection::sessionBus().interface();
    ASSERT_TRUE(WaitFor([&] { return bus->isServiceRegistered(kBinderyCallsProgId).value(); }));

    DBusAutomationFactory factory(QDBusConnection::sessionBus(), 10000);
    SetAutomationFactory(&factory);
    {
        auto bindery = CreateObject(kBinderyCallsProgId);
        std::vector<AutomationValue> args{std::string("ALPHA_NW")};
        EXPECT_EQ(AutomationInt(bindery->Call("ConnectionNumber", args)), 27);
        WriteSettingText("NCP SERVERS", "Server1", "OLD", dir.File("mavren.ini"));
        std::vector<AutomationValue> file{dir.File("mavren.ini")};
        bindery->Call("Find_NCP_CDServers_InTheNetwork", file);
        EXPECT_EQ(ReadSettingText("NCP SERVERS", "Server1", "", dir.File("mavren.ini")), "");
    }
    SetAutomationFactory(nullptr);
    // The last object released ends the service.
    EXPECT_TRUE(service.waitForFinished(10000));
    if (service.state() != QProcess::NotRunning) {
        service.kill();
        service.waitForFinished(5000);
    }
}

}  // namespace
}  // namespace nimbrel::platform

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
