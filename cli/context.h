// What every verb gets: its command line, its output and, once it logs in,
// the session with its server.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/output.h"
#include "cli/session.h"

namespace nimbrel::cli {

struct Context {
    const Args& args;
    Output& out;
    std::unique_ptr<Session> session;
    // How many --answer keys the dialogs of this call have taken.
    std::size_t answersUsed = 0;

    // Logs in to the server named by word 0 (once per call).
    Session& Login();
    std::int16_t Index() const { return kServerIndex; }
};

struct Verb {
    const char* name;
    const char* synopsis;  // one line for the command list
    const char* help;      // the verb's --help
    void (*run)(Context&);
    bool login;            // names a SERVER: takes --user, --password-file, --protocol
    const char* options;   // its own options besides those (names without "--")
    const char* examples;  // the end of its --help, one command a line
};

const std::vector<Verb>& Verbs();
const Verb* FindVerb(const std::string& name);

// The verbs of each family.
void AddServerVerbs(std::vector<Verb>& verbs);
void AddVolumeVerbs(std::vector<Verb>& verbs);
void AddJukeboxVerbs(std::vector<Verb>& verbs);
void AddAccountVerbs(std::vector<Verb>& verbs);
void AddIpVerbs(std::vector<Verb>& verbs);

}  // namespace nimbrel::cli
