/*
 * Finds the user name and passwords by trying sources in a fixed order, where the first one that
 * applies wins. An option on the command line comes first, and for passwords a prompt comes last.
 * When no source is left, the functions throw UsageError instead of returning an empty result.
 */
#include "cli/credentials.h"

#include <cstdlib>

#include "cli/cli_error.h"
#include "cli/terminal.h"
#include "common/secret_file.h"
#include "common/settings.h"
#include "common/trace.h"
#include "network/wnet.h"

namespace nimbrel::cli {

std::string LoginUser(const Args& args, const std::string& serverName) {
    if (auto user = args.Value("user")) return *user;
    std::string user = ReadSettingText(kCliSection, "User", "", GetProgramIdentity().settingsFile);
    // An empty setting counts as not set, whereas a --user value is returned as it is.
    if (!user.empty()) return user;
    user = wnGetUserLogin(serverName);
    if (user.empty()) user = wnGetUserLogin("");
    if (user.empty()) throw UsageError("no user name: give --user NAME or set User in section [CLI] of mavren.ini");
    return user;
}

std::string ReadPasswordFile(const std::string& path) {
    try {
        return ReadSecretFile(path, "nimbrel");
    } catch (const RaisedError& e) {
        // Callers then see a bad password file as a usage error, and the search does not go on to
        // the next source.
        throw UsageError(e.Description());
    }
}

std::string LoginPassword(const Args& args, const std::string& user, const std::string& serverName) {
    if (auto file = args.Value("password-file")) return ReadPasswordFile(*file);
    // A variable that is set but empty still counts as the password, so no prompt follows.
    if (const char* v = std::getenv(kPasswordVariable)) return v;
    if (StdinIsTerminal()) {
        auto typed = ReadSecret("Password for " + user + " on " + serverName + ": ");
        if (!typed) throw UsageError("no password typed");
        return *typed;
    }
    throw UsageError("no password: set NIMBREL_PASSWORD, give --password-file FILE, or run on a terminal to be asked");
}

namespace {

std::string NewPasswordGiven(const Args& args, const std::string& user) {
    if (auto file = args.Value("new-password-file")) return ReadPasswordFile(*file);
    if (const char* v = std::getenv(kNewPasswordVariable)) return v;
    if (!StdinIsTerminal())
        throw UsageError("no new password: set NIMBREL_NEW_PASSWORD, give --new-password-file FILE, or run on a "
                         "terminal to be asked");
    auto first = ReadSecret("New password for " + user + ": ");
    auto second = ReadSecret("Retype the new password: ");
    // Both entries must exist before they are compared, because reading an empty optional is
    // undefined.
    if (!first || !second) throw UsageError("no password typed");
    if (*first != *second) throw UsageError("The passwords you typed are not identical.");
    return *first;
}

}  // namespace

std::string NewPassword(const Args& args, const std::string& user) {
    // Two empty entries match each other, so the check for an empty password sits here, where it
    // covers the file, the variable and the prompt alike.
    std::string password = NewPasswordGiven(args, user);
    // An empty file or variable is far more often a mistake than a wish.
    if (password.empty() && !args.Flag("empty-password"))
        throw UsageError("the new password of " + user + " is empty; give --empty-password to set an empty password");
    return password;
}

}  // namespace nimbrel::cli
