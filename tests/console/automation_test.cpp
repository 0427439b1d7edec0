// The automation contract of Corvane.RemoteConsole over a real session bus:
// the test plays the administrator. Corvane is started by bus activation
// from the build folder's service file, the simulator answers on loopback.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "platform/qt/dbus_automation.h"
#include "tests/network/system_daemon.h"
#include "tests/support/free_port.h"

using namespace nimbrel;
using namespace nimbrel::platform;

namespace {

// The administrator's window as the console sees it: a RemoteConsole property.
class CallerWindow : public AutomationObject {
public:
    AutomationValue remoteConsole = std::string("console held");
    int sets = 0;
    AutomationValue Call(const std::string&, std::vector<AutomationValue>&) override { return {}; }
    AutomationValue Get(const std::string& property) override {
        return property == "RemoteConsole" ? remoteConsole : AutomationValue{};
    }
    void Set(const std::string& property, const AutomationValue& value) override {
        if (property == "RemoteConsole") {
            remoteConsole = value;
            ++sets;
        }
    }
};

bool ConsoleOnTheBus() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered("Corvane.RemoteConsole");
}

QStringList States(testing::Daemon& d) {
    QStringList out = QString::fromStdString(d.Control("console-states AURORA")).split('\n', Qt::SkipEmptyParts);
    if (!out.isEmpty()) out.removeFirst();
    return out;
}

}  // namespace

class AutomationTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    std::unique_ptr<testing::Daemon> daemon;

private slots:
    void initTestCase() {
        const std::uint16_t port = testing::FreeUdpPort();
        QVERIFY(port != 0);
        const std::string root = folder.path().toStdString();
        daemon = std::make_unique<testing::Daemon>(
            root, std::vector<std::string>{"--udp-port", std::to_string(port), "--broadcast", "127.255.255.255"});
        QVERIFY(daemon->Running());
        // What an activated Corvane needs to know about this workstation.
        qDBusRegisterMetaType<QMap<QString, QString>>();
        QMap<QString, QString> env{{"NIMBREL_NETWORK_CLIENT", "sim"},
                                   {"NIMBREL_PROVIDER_SOCKET", QString::fromStdString(daemon->ProviderSocket())},
                                   {"NIMBREL_SHARES_ROOT", QString::fromStdString(daemon->SharesRoot())},
                                   {"NIMBREL_CONFIG_DIR", folder.path() + "/config"},
                                   {"NIMBREL_DATAGRAM_PORT", QString::number(port)},
                                   {"NIMBREL_BROADCAST_ADDRESS", "127.255.255.255"},
                                   {"NIMBREL_NWCALLS", "/nonexistent/libnimbrel_nwcalls.so"},
                                   {"QT_QPA_PLATFORM", "offscreen"}};
        QDBusMessage m = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                        "org.freedesktop.DBus", "UpdateActivationEnvironment");
        m << QVariant::fromValue(env);
        QDBusMessage reply = QDBusConnection::sessionBus().call(m);
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
    }

    void cleanupTestCase() { daemon.reset(); }

    void createStartAndTerminate() {
        DBusAutomationFactory factory;
        SetAutomationFactory(&factory);
        DBusAutomationServer exports;
        auto caller = std::make_shared<CallerWindow>();
        const AutomationObjectRef callerRef = exports.ExportObject(caller);

        std::unique_ptr<AutomationObject> console = CreateObject("Corvane.RemoteConsole");
        QVERIFY(console);
        QVERIFY(ConsoleOnTheBus());
        QCOMPARE(AutomationText(console->Get("ServerName")), std::string());
        console->Set("LogFile", std::int16_t{-1});
        QCOMPARE(AutomationInt(console->Get("LogFile")), -1);
        console->Set("LogFile", std::int16_t{0});
        QCOMPARE(AutomationInt(console->Get("LogFile")), 0);
        console->Set("CallingObject", callerRef);

        std::vector<AutomationValue> args{std::string("AURORA"), std::int16_t{2}, std::string("SUPERVISOR"),
                                          std::string("NIMBREL")};
        console->Call("ConsoleStart", args);
        QCOMPARE(AutomationText(console->Get("ServerName")), std::string("AURORA"));
        const QStringList states = States(*daemon);
        QCOMPARE(states.size(), 2);
        QVERIFY(states[0].endsWith("state=0"));
        QVERIFY(states[1].endsWith("state=3"));

        std::vector<AutomationValue> none;
        console->Call("ConsoleTerminate", none);
        QCOMPARE(caller->sets, 1);
        QVERIFY(std::holds_alternative<std::monostate>(caller->remoteConsole));
        QTRY_VERIFY_WITH_TIMEOUT(!ConsoleOnTheBus(), 10000);
        SetAutomationFactory(nullptr);
    }

    void standaloneStartEndsAtOnceSayingWhy() {
        QProcess corvane;
        corvane.start(NIMBREL_TEST_CORVANE, {});
        QVERIFY(corvane.waitForFinished(10000));
        QCOMPARE(corvane.exitCode(), 1);
        QVERIFY(QString::fromLocal8Bit(corvane.readAllStandardError()).contains("opened from Quillon"));
        QVERIFY(!ConsoleOnTheBus());
    }

    void helpAndVersionNeedNoDisplay() {
        for (const char* option : {"--help", "--version"}) {
            QProcess corvane;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.remove("DISPLAY");
            env.remove("QT_QPA_PLATFORM");
            env.remove("WAYLAND_DISPLAY");
            corvane.setProcessEnvironment(env);
            corvane.start(NIMBREL_TEST_CORVANE, {option});
            QVERIFY(corvane.waitForFinished(10000));
            QCOMPARE(corvane.exitCode(), 0);
            QVERIFY(!corvane.readAllStandardOutput().isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(AutomationTest)
#include "automation_test.moc"
