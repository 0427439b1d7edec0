// The automation contract of Corvane.RemoteConsole over a real session bus:
// the test plays the administrator. Corvane is started by bus activation
// from the build folder's service file, the simulator answers on loopback.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "common/error.h"
#include "platform/qt/dbus_automation.h"
#include "tests/network/system_daemon.h"
#include "tests/support/bus_probe.h"
#include "tests/support/free_port.h"
#include "tests/support/private_bus.h"

using namespace nimbrel;
using namespace nimbrel::platform;

namespace {

// The administrator's window as the console sees it: a RemoteConsole property.
class CallerWindow : public AutomationObject {
public:
    // Starts with a value, so that finding it empty later proves that the console cleared it.
    AutomationValue remoteConsole = std::string("console held");
    // Counts the writes, which separates one release by the console from a repeated one.
    int sets = 0;
    AutomationValue Call(const std::string&, std::vector<AutomationValue>&) override { return {}; }
    AutomationValue Get(const std::string& property) override {
        return property == "RemoteConsole" ? remoteConsole : AutomationValue{};
    }
    void Set(const std::string& property, const AutomationValue& value) override {
        // Writes to other properties are dropped and not counted.
        if (property == "RemoteConsole") {
            remoteConsole = value;
            ++sets;
        }
    }
};

bool ConsoleOnTheBus() {
    // Asks for the class name that starts a console by activation. A console that is running under
    // its process's own name does not make this true.
    return QDBusConnection::sessionBus().interface()->isServiceRegistered("Corvane.RemoteConsole");
}

// The lines after the first of a control answer.
QStringList ControlLines(testing::Daemon& d, const std::string& command) {
    // Empty parts are skipped, so the line end at the close of the answer does not count as a
    // line. An empty answer gives an empty list.
    QStringList out = QString::fromStdString(d.Control(command)).split('\n', Qt::SkipEmptyParts);
    if (!out.isEmpty()) out.removeFirst();
    return out;
}

// The simulator keeps its list over the whole run and adds new states at the end. Tests rely on
// that order when they skip earlier lines with mid() or take the latest with last().
QStringList States(testing::Daemon& d, const std::string& server = "AURORA") {
    return ControlLines(d, "console-states " + server);
}

// The connection numbers the server lists.
QStringList SessionNumbers(testing::Daemon& d, const std::string& server) {
    QStringList out;
    // Keeps the part before the first blank: a line starting with "7 " would give "7".
    for (const QString& line : ControlLines(d, "sessions " + server)) out << line.section(' ', 0, 0);
    return out;
}

std::vector<AutomationValue> StartArguments(const std::string& server) {
    // The order is server, number, user and password. Call takes the vector by non-const
    // reference, so callers keep it in a variable and fill it anew for each start.
    return {server, std::int16_t{2}, std::string("SUPERVISOR"), std::string("NIMBREL")};
}

// Builds the call by hand for tests that must send it without waiting, over a second connection,
// or to a console that another program created. The body is the method name followed by one list
// of arguments.
QDBusMessage InvokeMessage(const AutomationObjectRef& ref, const QString& method, const QVariantList& args) {
    QDBusMessage m = QDBusMessage::createMethodCall(QString::fromStdString(ref.busName),
                                                    QString::fromStdString(ref.path), "org.nimbrel.Automation",
                                                    "Invoke");
    QVariantList wrapped;
    // Wrapping each argument as a D-Bus variant lets strings and numbers travel in the same list.
    for (const QVariant& a : args) wrapped << QVariant::fromValue(QDBusVariant(a));
    m << method << wrapped;
    return m;
}

pid_t ProcessOf(const QDBusConnection& bus, const AutomationObject& object) {
    // Works only for an object that has a bus reference, and must be asked while the process is
    // still connected; tests therefore note the number before ConsoleTerminate.
    return testing::ProcessOfBusName(bus, QString::fromStdString(object.Reference()->busName));
}

// A Corvane process connected to the bus (0 when none).
pid_t CorvaneProcess() { return testing::ProcessOfProgram(QDBusConnection::sessionBus(), NIMBREL_TEST_CORVANE); }

QByteArrayList ProcessEnvironment(pid_t pid) {
    QFile file(QString("/proc/%1/environ").arg(pid));
    // The kernel shows the environment as it was when the program started, as NAME=value entries
    // separated by zero bytes. A process that has gone or may not be read gives an empty list.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().split('\0');
}

// The process behind a console object has ended (or never answered).
bool ConsoleProcessGone(const AutomationObject& object) {
    // The bus drops a name as soon as its connection closes, which can be shortly before the
    // process ends. Tests that need the exit itself use ProcessEnded.
    const QString name = QString::fromStdString(object.Reference()->busName);
    return !QDBusConnection::sessionBus().interface()->isServiceRegistered(name).value();
}

}  // namespace

// Qt Test runs the test slots in the order they are declared, between initTestCase and
// cleanupTestCase. One simulator serves them all, so states recorded on a server pile up from test
// to test, and a console that is still closing can be seen by the next test.
class AutomationTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    // Created in initTestCase, because it needs a free port first. Declared after the folder it
    // works in, so it is also destroyed before it.
    std::unique_ptr<testing::Daemon> daemon;
    QStringList baseline;  // AURORA's connections before any console
    // Kept for the whole run, since the private bus and the open-console tool need the same
    // settings as the session bus.
    QMap<QString, QString> env;

private slots:
    void initTestCase() {
        // The same port goes to the simulator's command line and into the consoles' environment,
        // so that both sides meet.
        const std::uint16_t port = testing::FreeUdpPort();
        QVERIFY(port != 0);
        const std::string root = folder.path().toStdString();
        // The loopback broadcast address keeps the simulator's broadcasts on this machine.
        daemon = std::make_unique<testing::Daemon>(
            root, std::vector<std::string>{"--udp-port", std::to_string(port), "--broadcast", "127.255.255.255"});
        QVERIFY(daemon->Running());
        // What an activated Corvane needs to know about this workstation.
        qDBusRegisterMetaType<QMap<QString, QString>>();
        // A program started by activation gets its environment from the bus and not from this
        // test. Everything it needs to reach the simulator is therefore handed to the bus, and has
        // to be there before the first console is created.
        env = QMap<QString, QString>{{"NIMBREL_NETWORK_CLIENT", "sim"},
                                   {"NIMBREL_PROVIDER_SOCKET", QString::fromStdString(daemon->ProviderSocket())},
                                   {"NIMBREL_SHARES_ROOT", QString::fromStdString(daemon->SharesRoot())},
                                   {"NIMBREL_CONFIG_DIR", folder.path() + "/config"},
                                   {"NIMBREL_DATAGRAM_PORT", QString::number(port)},
                                   {"NIMBREL_BROADCAST_ADDRESS", "127.255.255.255"},
                                   {"NIMBREL_NWCALLS", "/nonexistent/libnimbrel_nwcalls.so"},
                                   {"QT_QPA_PLATFORM", "offscreen"}};
        QVERIFY(ShareEnvironment(QDBusConnection::sessionBus()));
        // Taken once the simulator runs and before any console has connected.
        baseline = SessionNumbers(*daemon, "AURORA");
    }

    // Qt Test runs only slots that return nothing and take no arguments, so this helper is not
    // taken for a test.
    bool ShareEnvironment(const QDBusConnection& bus) {
        QDBusMessage m = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                        "org.freedesktop.DBus", "UpdateActivationEnvironment");
        m << QVariant::fromValue(env);
        QDBusMessage reply = bus.call(m);
        // The warning keeps the bus's own reason, which the bare true or false would lose.
        if (reply.type() != QDBusMessage::ReplyMessage) qWarning() << reply.errorMessage();
        return reply.type() == QDBusMessage::ReplyMessage;
    }

    // Destroys the simulator while its folder still exists.
    void cleanupTestCase() { daemon.reset(); }

    void createStartAndTerminate() {
        DBusAutomationFactory factory;
        // CreateObject works through this process-wide factory, so it has to be set before the
        // first console is asked for.
        SetAutomationFactory(&factory);
        DBusAutomationServer exports;
        auto caller = std::make_shared<CallerWindow>();
        // The reference is what the console receives. Through it, the console's calls come back
        // over the bus to the object held here.
        const AutomationObjectRef callerRef = exports.ExportObject(caller);

        std::unique_ptr<AutomationObject> console = CreateObject("Corvane.RemoteConsole");
        QVERIFY(console);
        // The object is served under the process's own name; the class name
        // is free again, so the next console gets a process of its own.
        QVERIFY(!ConsoleProcessGone(*console));
        QVERIFY(!ConsoleOnTheBus());
        QCOMPARE(AutomationText(console->Get("ServerName")), std::string());
        console->Set("LogFile", std::int16_t{-1});
        // The value must keep its sign on the way: read back as an unsigned 16-bit number it would
        // be 65535.
        QCOMPARE(AutomationInt(console->Get("LogFile")), -1);
        console->Set("LogFile", std::int16_t{0});
        QCOMPARE(AutomationInt(console->Get("LogFile")), 0);
        // Set before ConsoleTerminate, when the console clears the RemoteConsole property of this
        // object.
        console->Set("CallingObject", callerRef);
        // The caller's window id travels as text (a native id may pass 32 bits).
        console->Set("CallerWindow", std::string("4242"));
        QCOMPARE(AutomationText(console->Get("CallerWindow")), std::string("4242"));
        // The first value is the right kind of number but not text, the second is text but not a
        // number. Both must be refused with an error that names the console as its source.
        for (const AutomationValue& bad : {AutomationValue{std::int32_t{4242}}, AutomationValue{std::string("x1")}}) {
            try {
                console->Set("CallerWindow", bad);
                QFAIL("a caller window that is no id was taken");
            } catch (const RaisedError& e) {
                QCOMPARE(e.Source(), std::string("Corvane.RemoteConsole"));
            }
        }

        std::vector<AutomationValue> args{std::string("AURORA"), std::int16_t{2}, std::string("SUPERVISOR"),
                                          std::string("NIMBREL")};
        console->Call("ConsoleStart", args);
        // ConsoleStart answers only after the console has loaded, so the name and the states can
        // be read without waiting.
        QCOMPARE(AutomationText(console->Get("ServerName")), std::string("AURORA"));
        const QStringList states = States(*daemon);
        // Counts all states since the simulator started, so no test that starts a console on
        // AURORA may run before this one.
        QCOMPARE(states.size(), 2);
        QVERIFY(states[0].endsWith("state=0"));
        QVERIFY(states[1].endsWith("state=3"));

        std::vector<AutomationValue> none;
        console->Call("ConsoleTerminate", none);
        QCOMPARE(caller->sets, 1);
        // The empty value has replaced the text from the beginning: the caller no longer holds the
        // console.
        QVERIFY(std::holds_alternative<std::monostate>(caller->remoteConsole));
        // ConsoleTerminate is answered before the process has gone, so the end is polled for up to
        // ten seconds with the event loop running.
        QTRY_VERIFY_WITH_TIMEOUT(ConsoleProcessGone(*console), 10000);
        // The factory is a local object, so the shared pointer to it is cleared before it is
        // destroyed.
        SetAutomationFactory(nullptr);
    }

    // Malformed calls are answered with an error and the console goes on.
    void wrongArgumentShapesAreAnsweredWithAnError() {
        DBusAutomationFactory factory;
        SetAutomationFactory(&factory);
        std::unique_ptr<AutomationObject> console = CreateObject("Corvane.RemoteConsole");
        QVERIFY(console);
        const AutomationObjectRef ref = *console->Reference();
        const QString service = QString::fromStdString(ref.busName);
        for (const testing::MalformedCall& bad : testing::MalformedObjectCalls(service, QString::fromStdString(ref.path))) {
            // Waits with the event loop running, so this process can still handle bus traffic in
            // the meantime.
            const QDBusMessage reply = QDBusConnection::sessionBus().call(bad.message, QDBus::BlockWithGui, 10000);
            QVERIFY2(reply.type() == QDBusMessage::ErrorMessage, qPrintable(bad.what));
            // The name must be the program's own. A console that died on the call would also give
            // an error message, but one made by the bus.
            QCOMPARE(reply.errorName(), QString("org.nimbrel.Automation.Error"));
        }
        // Creation is asked of the class path, not of the instance path used for the calls above.
        const testing::MalformedCall create = testing::MalformedCreateInstance(service, "/Corvane/RemoteConsole");
        QCOMPARE(QDBusConnection::sessionBus().call(create.message, QDBus::BlockWithGui, 10000).type(),
                 QDBusMessage::ErrorMessage);
        std::vector<AutomationValue> args = StartArguments("AURORA");
        // A complete start after all the malformed calls shows that none of them ended or blocked
        // the console.
        console->Call("ConsoleStart", args);
        QCOMPARE(AutomationText(console->Get("ServerName")), std::string("AURORA"));
        const pid_t pid = ProcessOf(QDBusConnection::sessionBus(), *console);
        // A failed check leaves the test early. The process is then ended here, so that it cannot
        // disturb the tests that follow.
        testing::KillAtScopeExit reaper(pid);
        std::vector<AutomationValue> none;
        console->Call("ConsoleTerminate", none);
        QTRY_VERIFY_WITH_TIMEOUT(testing::ProcessEnded(pid), 10000);
        SetAutomationFactory(nullptr);
    }

    // Each console is a process of its own: one console's server table and
    // state can never show or act on another's server.
    void twoConsolesEachOnItsOwnServer() {
        DBusAutomationFactory factory;
        SetAutomationFactory(&factory);
        // Earlier tests have already left states on the servers, so only lines added after these
        // counts belong to the consoles below.
        const int auroraStates = States(*daemon, "AURORA").size(), boreasStates = States(*daemon, "BOREAS").size();
        std::unique_ptr<AutomationObject> aurora = CreateObject("Corvane.RemoteConsole");
        std::vector<AutomationValue> args = StartArguments("AURORA");
        aurora->Call("ConsoleStart", args);
        std::unique_ptr<AutomationObject> boreas = CreateObject("Corvane.RemoteConsole");
        args = StartArguments("BOREAS");
        boreas->Call("ConsoleStart", args);
        const pid_t auroraPid = ProcessOf(QDBusConnection::sessionBus(), *aurora);
        const pid_t boreasPid = ProcessOf(QDBusConnection::sessionBus(), *boreas);
        // Without this check, two failed lookups or one failed and one good could confuse the
        // comparison of the two processes below.
        QVERIFY(auroraPid > 0 && boreasPid > 0);
        testing::KillAtScopeExit auroraReaper(auroraPid), boreasReaper(boreasPid);
        QVERIFY(auroraPid != boreasPid);
        QCOMPARE(AutomationText(aurora->Get("ServerName")), std::string("AURORA"));
        QCOMPARE(AutomationText(boreas->Get("ServerName")), std::string("BOREAS"));
        // Each loaded against its own server: opened (0) and captioned (3) there.
        QCOMPARE(States(*daemon, "AURORA").mid(auroraStates).join(' ').count("state="), 2);
        // mid() skips the old lines. Joined into one text, each new line contributes one "state=",
        // so two states make a count of 2.
        QCOMPARE(States(*daemon, "BOREAS").mid(boreasStates).join(' ').count("state="), 2);

        // A second start on a console that has its server is refused, saying why.
        args = StartArguments("BOREAS");
        try {
            aurora->Call("ConsoleStart", args);
            QFAIL("a second ConsoleStart was taken");
        } catch (const RaisedError& e) {
            // The request named BOREAS, so finding AURORA in the text shows that the refusal names
            // the server the console already has.
            QVERIFY2(QString::fromStdString(e.Description()).contains("AURORA"), e.what());
        }
        QCOMPARE(AutomationText(aurora->Get("ServerName")), std::string("AURORA"));

        // Closing one leaves the other open on its server.
        std::vector<AutomationValue> none;
        boreas->Call("ConsoleTerminate", none);
        QTRY_VERIFY_WITH_TIMEOUT(testing::ProcessEnded(boreasPid), 10000);
        // Checked only after the other process has ended, when an effect on this one would have
        // had time to show.
        QVERIFY(!testing::ProcessEnded(auroraPid));
        QCOMPARE(AutomationText(aurora->Get("ServerName")), std::string("AURORA"));
        aurora->Call("ConsoleTerminate", none);
        QTRY_VERIFY_WITH_TIMEOUT(testing::ProcessEnded(auroraPid), 10000);
        SetAutomationFactory(nullptr);
    }

    // ConsoleTerminate from another client while ConsoleStart waits on a slow
    // server: the load stops, ConsoleStart answers, the process ends normally.
    void terminateDuringASlowStart() {
        DBusAutomationFactory factory;
        SetAutomationFactory(&factory);
        DBusAutomationServer exports;
        auto caller = std::make_shared<CallerWindow>();
        std::unique_ptr<AutomationObject> console = CreateObject("Corvane.RemoteConsole");
        QVERIFY(console);
        console->Set("CallingObject", exports.ExportObject(caller));
        const AutomationObjectRef ref = *console->Reference();
        // Looked up now, because once the console has closed its bus name no longer leads to a
        // process.
        const pid_t pid = ProcessOf(QDBusConnection::sessionBus(), *console);
        testing::KillAtScopeExit reaper(pid);
        // Slows the simulator's AURORA so that ConsoleStart is still waiting when the terminate
        // call arrives.
        QCOMPARE(QString::fromStdString(daemon->Control("fault AURORA delay 3000")).left(2), QString("OK"));

        // A normal Call would not return until the start is over. Sent this way, the start stays
        // open while the test goes on, with a time limit well above the delay.
        QDBusPendingCall start = QDBusConnection::sessionBus().asyncCall(
            InvokeMessage(ref, "ConsoleStart", {QString("AURORA"), QVariant::fromValue<short>(2),
                                                QString("SUPERVISOR"), QString("NIMBREL")}),
            60000);
        QTest::qWait(1500);
        // Makes sure that the start is really under way; otherwise the rest would only repeat an
        // ordinary terminate.
        QVERIFY(!start.isFinished());
        // Another client of the bus, as a second administrator would be.
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "second-client");
        const QDBusMessage terminated = other.call(InvokeMessage(ref, "ConsoleTerminate", {}), QDBus::BlockWithGui, 60000);
        QDBusConnection::disconnectFromBus("second-client");
        QVERIFY2(terminated.type() == QDBusMessage::ReplyMessage, qPrintable(terminated.errorMessage()));

        QTRY_VERIFY_WITH_TIMEOUT(start.isFinished(), 60000);
        // Cleared before the remaining checks, so that a failure there does not leave AURORA slow
        // for later tests.
        daemon->Control("fault AURORA clear");
        const QDBusMessage startReply = start.reply();
        // A console that died would leave an error of a vanished peer here.
        QVERIFY2(startReply.type() == QDBusMessage::ReplyMessage, qPrintable(startReply.errorMessage()));
        // The overlapping start and terminate must still release the caller only once.
        QCOMPARE(caller->sets, 1);
        QTRY_VERIFY_WITH_TIMEOUT(testing::ProcessEnded(pid), 10000);
        SetAutomationFactory(nullptr);
    }

    // The console's bus ends while a console is open: it tells its server it
    // closes, logs out and the process ends.
    void busEndClosesTheConsole() {
        // Ending the session bus would cut off this test as well, so the console gets a bus that
        // can be stopped alone.
        testing::PrivateBus bus(NIMBREL_TEST_BUS_CONFIG);
        QVERIFY(bus.Running());
        // A new bus knows nothing of the settings given to the session bus, and a console started
        // from it needs them too.
        QVERIFY(ShareEnvironment(bus.Connection()));
        // An earlier test's console may still be logging out: its number, once
        // free, could be the new console's and hide the new connection.
        QTRY_COMPARE_WITH_TIMEOUT(SessionNumbers(*daemon, "AURORA"), baseline, 20000);
        const QStringList sessionsBefore = SessionNumbers(*daemon, "AURORA");
        // Tied to the private bus and called directly, since CreateObject would go through the
        // process-wide factory instead.
        DBusAutomationFactory factory(bus.Connection(), 60000);
        std::unique_ptr<AutomationObject> console = factory.Create("Corvane.RemoteConsole");
        QVERIFY(console);
        std::vector<AutomationValue> args = StartArguments("AURORA");
        console->Call("ConsoleStart", args);
        QCOMPARE(AutomationText(console->Get("ServerName")), std::string("AURORA"));
        const pid_t pid = ProcessOf(bus.Connection(), *console);
        QVERIFY(pid > 0);
        testing::KillAtScopeExit reaper(pid);
        QStringList own = SessionNumbers(*daemon, "AURORA");
        // What remains are the numbers that were not there before: with 1 and 2 earlier and 1, 2
        // and 5 now, the console's own is 5.
        for (const QString& n : sessionsBefore) own.removeAll(n);
        QVERIFY2(!own.isEmpty(), "the console made a connection of its own");
        bus.End();
        QTRY_VERIFY_WITH_TIMEOUT(testing::ProcessEnded(pid), 8000);
        // With its bus gone the console cannot be asked, so the simulator's record has to show
        // that it announced its closing.
        QVERIFY(States(*daemon).last().endsWith("state=1"));
        const QStringList after = SessionNumbers(*daemon, "AURORA");
        // The process ending is not enough: a console that stopped without logging out could leave
        // its number in the list.
        for (const QString& n : own) QVERIFY2(!after.contains(n), qPrintable("still connected: " + n));
    }

    // nimbrel-open-console hands the bus only names that carry no secret;
    // its own exported object answers malformed calls with an error.
    void openConsoleForwardsNoSecrets() {
        QProcess open;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The local variable hides the member of the same name, hence this->. The tool gets the
        // settings directly, as it is started here and not by the bus.
        for (auto it = this->env.begin(); it != this->env.end(); ++it) env.insert(it.key(), it.value());
        const QMap<QString, QString> secrets{{"NIMBREL_PASSWORD", "hush-1"},
                                             {"NIMBREL_NEW_PASSWORD", "hush-2"},
                                             {"NIMBREL_CONSOLE_PASSWORD", "NIMBREL"},
                                             {"NIMBREL_SMB_PASSWORD", "hush-3"},
                                             {"NIMBREL_TOKEN", "hush-4"}};
        for (auto it = secrets.begin(); it != secrets.end(); ++it) env.insert(it.key(), it.value());
        // A setting only the tool has: it must reach the console.
        env.insert("NIMBREL_PROVIDER_TIMEOUT_MS", "4321");
        open.setProcessEnvironment(env);
        // Both output channels end up in one text, so a message on the error channel appears in
        // the failure report too.
        open.setProcessChannelMode(QProcess::MergedChannels);
        open.start(NIMBREL_TEST_OPEN_CONSOLE, {"AURORA"});
        QVERIFY(open.waitForStarted(10000));
        testing::KillAtScopeExit openReaper(static_cast<pid_t>(open.processId()));
        QByteArray said;
        // readAll empties the buffer each time, so the pieces are collected until the word is
        // complete. An early exit of the tool also ends the wait, and the next check tells the two
        // apart.
        QTRY_VERIFY_WITH_TIMEOUT((said += open.readAll()).contains(" open") || open.state() == QProcess::NotRunning,
                                 30000);
        QVERIFY2(open.state() == QProcess::Running, said.constData());
        // Looked up by program, because the tool created this console and the test holds no object
        // for it.
        const pid_t corvane = CorvaneProcess();
        QVERIFY(corvane > 0);
        testing::KillAtScopeExit corvaneReaper(corvane);

        const QByteArrayList environment = ProcessEnvironment(corvane);
        // The value was put only into the tool's environment, so it can have reached the console
        // only by being passed on.
        QVERIFY(environment.contains("NIMBREL_PROVIDER_TIMEOUT_MS=4321"));
        for (const QByteArray& entry : environment)
            for (auto it = secrets.begin(); it != secrets.end(); ++it)
                QVERIFY2(!entry.startsWith((it.key() + "=").toUtf8()), entry.constData());

        // The tool is found by its process number, as it hands this test no reference to the
        // object it exports.
        const QString openName =
            testing::BusNameOfProcess(QDBusConnection::sessionBus(), static_cast<pid_t>(open.processId()));
        QVERIFY(!openName.isEmpty());
        for (const testing::MalformedCall& bad : testing::MalformedObjectCalls(openName, "/nimbrel/objects/object1")) {
            const QDBusMessage reply = QDBusConnection::sessionBus().call(bad.message, QDBus::Block, 10000);
            QVERIFY2(reply.errorName() == "org.nimbrel.Automation.Error", qPrintable(bad.what));
        }
        // The malformed calls must have been answered without ending the tool.
        QCOMPARE(open.state(), QProcess::Running);

        // Closing the console ends the tool too.
        const AutomationObjectRef console{testing::BusNameOfProcess(QDBusConnection::sessionBus(), corvane).toStdString(),
                                          "/Corvane/RemoteConsole/instance1"};
        const QDBusMessage terminated =
            QDBusConnection::sessionBus().call(InvokeMessage(console, "ConsoleTerminate", {}), QDBus::BlockWithGui, 30000);
        QVERIFY2(terminated.type() == QDBusMessage::ReplyMessage, qPrintable(terminated.errorMessage()));
        QTRY_VERIFY_WITH_TIMEOUT(open.state() == QProcess::NotRunning, 30000);
        // Separates an exit of its own from a crash or a kill, for which the exit code would say
        // nothing.
        QCOMPARE(open.exitStatus(), QProcess::NormalExit);
        QCOMPARE(open.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(testing::ProcessEnded(corvane), 10000);
    }

    void standaloneStartEndsAtOnceSayingWhy() {
        QProcess corvane;
        // Started directly and without arguments, so no bus activation is involved.
        corvane.start(NIMBREL_TEST_CORVANE, {});
        QVERIFY(corvane.waitForFinished(10000));
        QCOMPARE(corvane.exitCode(), 1);
        QVERIFY(QString::fromLocal8Bit(corvane.readAllStandardError()).contains("opened from Quillon"));
        // The refused start must not leave the class name taken, as that would stand in the way of
        // a later activation.
        QVERIFY(!ConsoleOnTheBus());
    }

    void helpAndVersionNeedNoDisplay() {
        for (const char* option : {"--help", "--version"}) {
            QProcess corvane;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // With these three removed, Qt has neither a display nor the offscreen substitute to
            // use, so the options must be answered before a window system is needed.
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

// Gives the test an event loop, which the bus calls need, without requiring a display for the test
// itself.
QTEST_GUILESS_MAIN(AutomationTest)
#include "automation_test.moc"
