#include "cli/help.h"

#include <algorithm>
#include <cstring>
#include <ostream>

namespace nimbrel::cli {

namespace {

constexpr const char* kLoginHelp =
    "Logging in (verbs that name a SERVER):\n"
    "  --user NAME           user to log in as (else setting User of section [CLI] in\n"
    "                        mavren.ini, else the workstation's network user)\n"
    "  --password-file FILE  read the password from the first line of FILE\n"
    "  NIMBREL_PASSWORD      environment variable holding the password\n"
    "                        (without either, a terminal is asked without echo)\n"
    "  --protocol ncp|smb    network to use (else the saved server lists, else a search)\n"
    "  Passwords are never taken from the command line. User names and passwords are\n"
    "  sent in upper case, as the administrator's login dialog sends them.\n";

constexpr const char* kCommonHelp =
    "Common options:\n"
    "  --json      print one JSON document {\"version\": 1, ...} (schema in cli/README.md)\n"
    "  --log       write the full call trace to nimbrel.Log in the settings folder\n"
    "  --help      this help;  --version  the suite's version\n"
    "Exit status: 0 done, 1 the server refused (its status is shown), 2 usage,\n"
    "3 cannot connect or log in, 4 a transfer failed, 130 interrupted (Ctrl-C).\n";

}  // namespace

void PrintGeneralHelp(std::ostream& out) {
    out << "Usage: nimbrel COMMAND [WORDS...] [OPTIONS]\n"
           "Manage Nimbrel servers from scripts and terminals.\n\nCommands:\n";
    std::size_t width = 0;
    for (const Verb& v : Verbs()) width = std::max(width, std::strlen(v.name));
    for (const Verb& v : Verbs()) {
        out << "  " << v.name << std::string(width + 2 - std::strlen(v.name), ' ') << v.synopsis << '\n';
    }
    out << "\nnimbrel COMMAND --help tells more about one command.\n\n" << kLoginHelp << '\n' << kCommonHelp;
}

void PrintVerbHelp(std::ostream& out, const Verb& verb) {
    out << verb.help << '\n';
    if (std::strncmp(verb.name, "ip", 3) != 0 && std::strcmp(verb.name, "servers") != 0) out << kLoginHelp << '\n';
    out << kCommonHelp;
}

}  // namespace nimbrel::cli
