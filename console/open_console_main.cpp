// nimbrel-open-console: asks the session bus for a console of one server,
// the way the administrator's Console button does, and stays until that
// console closes. For the demo and for scripts while Quillon is not there.
//
//   nimbrel-open-console SERVER [--user NAME] [--netware]
//
// The password comes from $NIMBREL_CONSOLE_PASSWORD, else it is asked for on
// the terminal without echo; it never travels on a command line.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "common/error.h"
#include "common/version.h"
#include "platform/qt/activation_environment.h"
#include "platform/qt/bus_watch.h"
#include "platform/qt/dbus_automation.h"

namespace {

using namespace nimbrel::platform;

constexpr const char* kProgId = "Corvane.RemoteConsole";

// The caller's side of the contract: the console clears this property when it closes.
class Caller : public AutomationObject {
public:
    std::function<void()> onCleared;
    AutomationValue Call(const std::string&, std::vector<AutomationValue>&) override { return {}; }
    AutomationValue Get(const std::string&) override { return {}; }
    void Set(const std::string& property, const AutomationValue& value) override {
        if (property == "RemoteConsole" && std::holds_alternative<std::monostate>(value) && onCleared) onCleared();
    }
};

std::string AskPassword() {
    if (const char* p = std::getenv("NIMBREL_CONSOLE_PASSWORD")) return p;
    if (!::isatty(STDIN_FILENO)) return {};
    std::fprintf(stderr, "Password: ");
    termios old{};
    ::tcgetattr(STDIN_FILENO, &old);
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    std::string password;
    std::getline(std::cin, password);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &old);
    std::fprintf(stderr, "\n");
    return password;
}

std::unique_ptr<AutomationObject> CreateConsole() {
    try {
        return CreateObject(kProgId);
    } catch (const nimbrel::RaisedError& e) {
        if (e.Number() != kErrorCannotCreateObject) throw;
    }
    // The class cannot be created: start the console program first, as the administrator does.
    QString corvane = qEnvironmentVariable("NIMBREL_CORVANE", QCoreApplication::applicationDirPath() + "/Corvane");
    if (!QProcess::startDetached(corvane, {"/Automation"})) throw nimbrel::RaisedError(429, kProgId, "cannot start " + corvane.toStdString());
    for (int i = 0; i < 100; ++i) {
        if (QDBusConnection::sessionBus().interface()->isServiceRegistered(kProgId)) return CreateObject(kProgId);
        QThread::msleep(100);
    }
    return CreateObject(kProgId);
}

}  // namespace

int main(int argc, char** argv) {
    std::string server, user = "SUPERVISOR";
    std::int16_t protocol = 2;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help") {
            std::printf("usage: nimbrel-open-console SERVER [--user NAME] [--netware]\n"
                        "Opens the remote console (Corvane) of SERVER through the session bus and waits\n"
                        "until it closes. Password from $NIMBREL_CONSOLE_PASSWORD or asked for.\n");
            return 0;
        }
        if (a == "--version") {
            std::printf("nimbrel-open-console %s\n", nimbrel::SuiteVersion());
            return 0;
        }
        if (a == "--user" && i + 1 < argc) user = argv[++i];
        else if (a == "--netware") protocol = 1;
        else if (!a.empty() && a[0] != '-' && server.empty()) server = a;
        else {
            std::fprintf(stderr, "nimbrel-open-console: unknown argument %s (see --help)\n", a.c_str());
            return 2;
        }
    }
    if (server.empty()) {
        std::fprintf(stderr, "nimbrel-open-console: name the server (see --help)\n");
        return 2;
    }
    const std::string password = AskPassword();
    QCoreApplication app(argc, argv);
    DBusAutomationFactory factory;
    SetAutomationFactory(&factory);
    DBusAutomationServer exports;
    auto caller = std::make_shared<Caller>();
    caller->onCleared = [] { QTimer::singleShot(0, qApp, &QCoreApplication::quit); };
    // Without the bus the console can never tell us it closed.
    WatchBusConnection(QDBusConnection::sessionBus(), &app, [] {
        std::fprintf(stderr, "nimbrel-open-console: the session bus is gone\n");
        QCoreApplication::exit(1);
    });
    int code = 0;
    try {
        // An activated console gets the bus's environment, not ours.
        ShareActivationEnvironment();
        std::unique_ptr<AutomationObject> console = CreateConsole();
        console->Set("CallingObject", exports.ExportObject(caller));
        std::vector<AutomationValue> args{server, protocol, user, password};
        console->Call("ConsoleStart", args);
        if (AutomationText(console->Get("ServerName")).empty()) {
            std::fprintf(stderr, "nimbrel-open-console: the console of %s did not open\n", server.c_str());
            return 1;
        }
        std::printf("Console of %s open; it ends when its window closes.\n", server.c_str());
        std::fflush(stdout);
        code = app.exec();
    } catch (const nimbrel::RaisedError& e) {
        std::fprintf(stderr, "nimbrel-open-console: %s (%d)\n", e.what(), e.Number());
        code = 1;
    }
    SetAutomationFactory(nullptr);
    return code;
}
