// Quillon, the administrator.
#include <QApplication>
#include <QIcon>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "admin/admin_state.h"
#include "admin/instance_lock.h"
#include "admin/server_form.h"
#include "admin/texts_table.h"
#include "common/qt/qt_ui.h"
#include "common/texts.h"
#include "common/trace.h"
#include "common/version.h"
#include "platform/automation.h"
#include "platform/install_layout.h"
#include "platform/qt/dbus_automation.h"

namespace {

// The lambda takes unsigned char because std::toupper is undefined for negative values, which a
// plain char can hold for bytes above 0x7F.
std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

std::string ProgramFolder(const char* argv0) {
    std::error_code ec;
    // The link names the running binary wherever it was started from, so /opt/suite/bin/Quillon
    // gives /opt/suite/bin. Only when it can't be read is argv[0] resolved against the current
    // directory instead.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) exe = std::filesystem::absolute(argv0, ec);
    return exe.parent_path().string();
}

}  // namespace

int main(int argc, char** argv) {
    bool log = false;
    // Help and version return from inside the loop, before the lock is taken, so they also answer
    // while another administrator is running.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("usage: Quillon [/LOG | --log]\n"
                        "The Nimbrel administrator: finds the Nimbrel servers of the network, logs in to them\n"
                        "and opens their remote console (Corvane).\n"
                        "  /LOG, --log   write the full call trace to Quillon.Log\n"
                        "  --help        this text;  --version  the suite's version\n"
                        "Settings: mavren.ini in $NIMBREL_CONFIG_DIR, $XDG_CONFIG_HOME/nimbrel or ~/.config/nimbrel.\n");
            return 0;
        }
        if (arg == "--version") {
            std::printf("Quillon %s\n", nimbrel::SuiteVersion());
            return 0;
        }
        // "--log" must match exactly, while "/LOG" is found in either case and inside a longer
        // argument.
        if (arg == "--log" || Upper(arg).find("/LOG") != std::string::npos) log = true;
    }

    // A second administrator of the same user ends at once, without a word.
    nimbrel::admin::InstanceLock lock(nimbrel::admin::kProgramTitle);
    if (!lock.Held()) return 0;

    QApplication app(argc, argv);
    QApplication::setApplicationName(nimbrel::admin::kProgramTitle);
    QApplication::setApplicationVersion(nimbrel::SuiteVersion());
    // Every window, dialogs included, shows the program's own icon and the
    // desktop groups them under its menu entry.
    QApplication::setDesktopFileName("org.nimbrel.Quillon");
    QApplication::setWindowIcon(QIcon::fromTheme("org.nimbrel.Quillon"));
    // The table goes in before a bank is selected, and both come before the form is built, since
    // windows load their captions as they are constructed.
    nimbrel::InstallTextTable(nimbrel::admin::QuillonTexts());
    nimbrel::SelectTextBank();
    nimbrel::FollowTextBankInQt();
    nimbrel::ProgramIdentity id;
    id.exeName = nimbrel::admin::kProgramTitle;
    id.programFolder = ProgramFolder(argv[0]);
    id.installed = !nimbrel::platform::RunsFromBuildTree(id.programFolder);
    nimbrel::SetProgramIdentity(id);
    if (log) nimbrel::SetLogFlag(-1);

    // Declared ahead of the form so that it outlives it: the factory is registered by address, and
    // that registration is cleared before main returns its exit code.
    nimbrel::platform::DBusAutomationFactory automation;
    nimbrel::platform::SetAutomationFactory(&automation);
    nimbrel::QtUserInterface ui;

    nimbrel::admin::ServerForm form;
    ui.SetStatusLabel(form.StatusLabel());
    form.SetProgramFolder(id.programFolder);
    // app.exit makes exec below return this code, so Form_Unload still runs before the process
    // ends with it.
    QObject::connect(&form, &nimbrel::admin::ServerForm::programEnded, &app, [&app](int code) { app.exit(code); });
    // A failed load ends the program with code 1 before any event loop starts and without showing
    // the form.
    if (!form.Form_Load()) return 1;
    form.show();
    const int code = app.exec();
    form.Form_Unload();
    nimbrel::platform::SetAutomationFactory(nullptr);
    return code;
}
