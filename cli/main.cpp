// nimbrel: the management requests of the suite for scripts and terminals.
#include <filesystem>
#include <iostream>
#include <string>

#include "cli/args.h"
#include "cli/cli_error.h"
#include "cli/context.h"
#include "cli/help.h"
#include "cli/interrupt.h"
#include "cli/option_check.h"
#include "cli/output.h"
#include "cli/terminal_ui.h"
#include "cli/texts_table.h"
#include "common/error.h"
#include "common/program_log.h"
#include "common/settings.h"
#include "common/trace.h"
#include "common/version.h"

namespace {

using namespace nimbrel;
using namespace nimbrel::cli;

// Reads argv directly, because it is needed when ParseArgs has failed and left no options to ask.
// The check of i + 1 keeps a "--format" at the end from turning the null after the last argument
// into a string.
bool WantsJson(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--json" || a == "--format=json" || (a == "--format" && i + 1 < argc && std::string(argv[i + 1]) == "json"))
            return true;
    }
    return false;
}

// Adds the error to the document but does not print it: the caller must still call Finish. The
// message goes to stderr in both modes, and the "status" key is present even when the error
// carries none.
int Fail(Output& out, const CliError& e) {
    if (out.IsJson()) {
        Json error = Json::Object();
        error.Set("kind", e.Kind());
        error.Set("message", std::string(e.what()));
        error.Set("exitCode", static_cast<int>(e.Code()));
        if (e.Status()) error.Set("status", *e.Status());
        else error.Set("status", Json());
        out.Doc().Set("error", std::move(error));
    }
    std::cerr << "nimbrel: " << e.what() << '\n';
    return e.Code();
}

}  // namespace

// Settles first what needs no server: parse errors, version, help, an unknown command, bad
// options. Only then are the settings, the log and the interrupt handler set up and the verb run.
// A CliError or RaisedError from the verb becomes an exit code, so the code after it still prints
// the document and closes the log.
int main(int argc, char** argv) {
    Args args;
    try {
        args = ParseArgs(argc, argv);
    } catch (const CliError& e) {
        // The verb is not known yet, so the document's command is empty.
        Output out(WantsJson(argc, argv), "");
        int code = Fail(out, e);
        out.Finish(std::cout);
        return code;
    }
    if (args.Flag("version")) {
        std::cout << "nimbrel " << SuiteVersion() << '\n';
        return kExitDone;
    }
    if (args.verb.empty() && !args.Flag("help")) {
        // Alone: a reminder on stderr, so that a script's output stays clean.
        PrintShortUsage(std::cerr);
        return kExitUsage;
    }
    if (args.verb.empty() || args.verb == "help") {
        // "nimbrel help NAME" shows that verb; an unknown NAME falls back to the general help.
        const Verb* verb = args.words.empty() ? nullptr : FindVerb(args.words[0]);
        if (verb) PrintVerbHelp(std::cout, *verb);
        else PrintGeneralHelp(std::cout);
        return kExitDone;
    }
    const Verb* verb = FindVerb(args.verb);
    Output out(args.Json(), args.verb);
    if (verb == nullptr) {
        int code = Fail(out, UsageError("unknown command '" + args.verb + "' (see nimbrel --help)"));
        out.Finish(std::cout);
        return code;
    }
    if (args.Flag("help")) {
        PrintVerbHelp(std::cout, *verb);
        return kExitDone;
    }
    try {
        CheckOptions(args, *verb);
    } catch (const CliError& e) {
        int code = Fail(out, e);
        out.Finish(std::cout);
        return code;
    }
    // Has to come before the verb runs, since a session looks the server up in the lists saved in
    // the settings file.
    if (auto config = args.Value("config")) RedirectSettingsFile(GetProgramIdentity().settingsFile, *config);
    SetTableStyle({args.Value("format").value_or("") == "tsv", !args.Flag("no-headers"), args.Flag("human")});

    OpenProgramLog("nimbrel", args.Flag("log"));
    InstallCliTexts();
    InstallInterruptHandler();
    TerminalUi ui;
    InterruptibleDialogClock clock;

    int code = kExitDone;
    const std::int16_t depth = TraceDepth();
    {
        Context context{args, out, nullptr};
        try {
            verb->run(context);
        } catch (const CliError& e) {
            code = Fail(out, e);
        } catch (const RaisedError& e) {
            // A transfer on the protocol file or the network failed.
            // Logged with the trace stack as the programs' error report does; the
            // message itself goes to stderr and the document below.
            LogError(e.Number(), "Source: " + e.Source() + "\r\nError description: " + e.Description());
            DumpTraceStack(depth);
            code = Fail(out, TransferError(e.Source() + ": " + e.Description() + " (error " +
                                               std::to_string(e.Number()) + ")",
                                           e.Number()));
        }
        // The session logs out here, before the document is printed.
    }
    // Read after the block above has ended, so a message collected during the logout is included.
    // The key is left out when there are none.
    if (!ui.Messages().empty() && out.IsJson()) {
        Json messages = Json::Array();
        for (const auto& m : ui.Messages()) messages.Add(m);
        out.Doc().Set("messages", std::move(messages));
    }
    out.Finish(std::cout);
    LogClose();
    return code;
}
