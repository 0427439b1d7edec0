// Where the user name and the password come from. The password never comes
// from the command line: NIMBREL_PASSWORD, a file, or a prompt without echo.
#pragma once

#include <string>

#include "cli/args.h"

namespace nimbrel::cli {

constexpr const char* kPasswordVariable = "NIMBREL_PASSWORD";
constexpr const char* kNewPasswordVariable = "NIMBREL_NEW_PASSWORD";
// Section of mavren.ini with the command's own settings.
constexpr const char* kCliSection = "CLI";

// --user, else setting User of section CLI, else the name the workstation is
// known by on that server, else the workstation's network user.
std::string LoginUser(const Args& args, const std::string& serverName);

// The login password; a usage error when there is no way to get one.
std::string LoginPassword(const Args& args, const std::string& user, const std::string& serverName);

// A new password for a user: NIMBREL_NEW_PASSWORD, --new-password-file, or
// typed twice on a terminal (the two must match).
std::string NewPassword(const Args& args, const std::string& user);

// The first line of a file, without its line end.
std::string ReadPasswordFile(const std::string& path);

}  // namespace nimbrel::cli
