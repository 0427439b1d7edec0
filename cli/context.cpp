/*
 * Opens the session on first demand and builds the table of verbs once, for lookup and help.
 */
#include "cli/context.h"

namespace nimbrel::cli {

Session& Context::Login() {
    // If the Session constructor throws, session stays empty and a later call tries again.
    if (!session) session = std::make_unique<Session>(args, Word(args, 0, "SERVER"));
    return *session;
}

const std::vector<Verb>& Verbs() {
    static const std::vector<Verb> verbs = [] {
        std::vector<Verb> v;
        AddServerVerbs(v);
        AddVolumeVerbs(v);
        AddJukeboxVerbs(v);
        AddAccountVerbs(v);
        AddIpVerbs(v);
        return v;
    }();
    return verbs;
}

const Verb* FindVerb(const std::string& name) {
    for (const Verb& v : Verbs())
        if (name == v.name) return &v;
    return nullptr;
}

}  // namespace nimbrel::cli
