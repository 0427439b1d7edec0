/*
 * Prints the help at three lengths: a short usage, the general help and the help of one verb.
 * Command names and synopses come from Verbs(), so a newly added verb appears in both lists
 * without a change here. The option, environment and exit status blocks are fixed text and have to
 * be edited by hand when the behaviour changes. Each block ends with its own line break, and the
 * print functions add the blank lines between blocks.
 */
#include "cli/help.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <ostream>

namespace nimbrel::cli {

namespace {

// Shared by the general help and by the verbs whose login field is set. LoginUser and
// LoginPassword carry out the search for a name and a password, so a change to their sources needs
// a change here too.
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

// Printed by the general help and by the help of each verb, so it should hold nothing that applies
// to one verb alone. The exit statuses appear again, in more words, in kReferenceHelp; a new or
// changed status has to be entered in both.
constexpr const char* kCommonHelp =
    "Common options:\n"
    "  --format table|tsv|json  aligned table (default), tab-separated cells, or one\n"
    "              JSON document {\"version\": 1, ...} (schema in cli/README.md)\n"
    "  --json      the same as --format json\n"
    "  --no-headers  tables without their header line\n"
    "  --human     sizes as 1.5 MiB in tables (exact bytes stay in tsv and JSON)\n"
    "  --config FILE  settings file to use instead of mavren.ini in the settings folder\n"
    "  --log       write the full call trace to nimbrel.Log in the settings folder\n"
    "  --help      this help;  --version  the suite's version\n"
    "Changes that cannot be taken back (delete, dismount, disconnect, ip set/reboot,\n"
    "abort) ask first on a terminal; see the command's help for answering in scripts.\n"
    "Exit status: 0 done, 1 the server refused (its status is shown), 2 usage,\n"
    "3 cannot connect or log in, 4 a transfer failed, 5 not found, 6 not allowed\n"
    "(rights), 130 interrupted (Ctrl-C, hang-up, quit).\n";

// The general help's reference part; the manual page's ENVIRONMENT, FILES
// and EXIT STATUS sections are made from it.
constexpr const char* kReferenceHelp =
    "Environment:\n"
    "  NIMBREL_PASSWORD      password of the login (else --password-file, else asked)\n"
    "  NIMBREL_NEW_PASSWORD  the new password of user ... passwd\n"
    "  NIMBREL_CONFIG_DIR    settings folder (else $XDG_CONFIG_HOME/nimbrel, else\n"
    "                        ~/.config/nimbrel)\n"
    "  NIMBREL_NETWORK_CLIENT  network client: the simulator's provider (sim) or shares\n"
    "                        already mounted; with NIMBREL_PROVIDER_SOCKET and\n"
    "                        NIMBREL_SHARES_ROOT\n"
    "  NIMBREL_DATAGRAM_PORT  port of ip find, set and reboot (else [Datagram] Port)\n"
    "  NIMBREL_BROADCAST_ADDRESS  where ip sends its datagrams (else [Datagram]\n"
    "                        BroadcastAddress)\n"
    "\n"
    "Files:\n"
    "  mavren.ini            in the settings folder, or --config FILE: saved server\n"
    "                        lists, [CLI] User, [Datagram], the swap test's output path\n"
    "                        and ip settings sent but not yet taken by a reboot\n"
    "  nimbrel.Log           in the settings folder: errors with their trace stack, and\n"
    "                        with --log the full call trace\n"
    "\n"
    "Confirmation:\n"
    "  --yes                 answer the question of a change that cannot be taken back\n"
    "                        (needed without a terminal)\n"
    "  --dry-run             print the requests the change would send; send none\n"
    "\n"
    "Exit status:\n"
    "  0                     done\n"
    "  1                     the server refused; its status in words and number\n"
    "  2                     usage: bad words or options, a change not confirmed, or a\n"
    "                        request the tools never send\n"
    "  3                     cannot connect or log in\n"
    "  4                     a transfer failed or went unanswered\n"
    "  5                     not found: no such user, group, volume or connection\n"
    "  6                     not allowed: the login lacks the rights\n"
    "  130                   interrupted (Ctrl-C, hang-up, quit), logged out first\n";

}  // namespace

// Goes through the verbs twice, because the column width must be known before the first line is
// printed. The option blocks follow the list, from login to reference.
void PrintGeneralHelp(std::ostream& out) {
    out << "Usage: nimbrel COMMAND [WORDS...] [OPTIONS]\n"
           "Manage Nimbrel servers from scripts and terminals.\n\nCommands:\n";
    std::size_t width = 0;
    // width is a size_t because std::max needs both arguments to have the same type, and strlen
    // returns size_t. A null name would be undefined here, so each verb needs one.
    for (const Verb& v : Verbs()) width = std::max(width, std::strlen(v.name));
    for (const Verb& v : Verbs()) {
        // Pads each name to the longest one plus two blanks. With a longest name of 7 characters,
        // "ip" gets 7 + 2 - 2 = 7 blanks. The unsigned subtraction cannot wrap, since width is at
        // least the length of each name.
        out << "  " << v.name << std::string(width + 2 - std::strlen(v.name), ' ') << v.synopsis << '\n';
    }
    // The single line breaks between the blocks produce blank lines, because each block already
    // ends its last line.
    out << "\nnimbrel COMMAND --help tells more about one command.\n\n" << kLoginHelp << '\n' << kCommonHelp << '\n'
        << kReferenceHelp;
}

void PrintShortUsage(std::ostream& out) {
    out << "Usage: nimbrel COMMAND [WORDS...] [OPTIONS]\n"
           "Commands:";
    // The blank goes in front of each name, which also separates the first one from "Commands:".
    // The text after the loop starts with the line break that ends this list.
    for (const Verb& v : Verbs()) out << ' ' << v.name;
    out << "\nnimbrel --help lists them with what they do; nimbrel COMMAND --help tells more.\n";
}

// Puts the verb's own text first, then the shared blocks, then the examples. The options field is
// not printed here, so a verb's own options show up only if its help text describes them.
void PrintVerbHelp(std::ostream& out, const Verb& verb) {
    out << verb.help << '\n';
    if (verb.login) out << kLoginHelp << '\n';
    out << kCommonHelp;
    // Examples may be null or empty, and then the heading is left out as well. The null test has
    // to come first, because the second test reads through the pointer. The help field above has
    // no such test and must not be null.
    if (verb.examples && *verb.examples) out << "\nExamples:\n" << verb.examples;
}

}  // namespace nimbrel::cli
