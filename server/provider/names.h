// Names of the simulated network: which server a name reaches, on which of
// its networks, and the small text helpers the provider shares.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "server/engine/engine.h"

namespace nimbrel::sim {

bool NamesEqual(const std::string& a, const std::string& b);
std::string NameUpper(std::string s);
// Wildcard match of a bindery search name ('*' any run, '?' one character), any case.
bool WildcardMatch(const std::string& pattern, const std::string& name);

// The name a server is known by on each network.
std::string MicrosoftNameOf(const ServerEngine& e);
std::string NetWareNameOf(const ServerEngine& e);
// Every folder name under which the shares root may show the server.
std::vector<std::string> AllNamesOf(const ServerEngine& e);

struct Target {
    ServerEngine* engine = nullptr;
    int type = kSessionMicrosoft;  // the network the name belongs to
};
// A Microsoft name reaches the server over Microsoft networking, a NetWare
// name over NetWare; a server on one network only may be named either way.
std::optional<Target> FindTarget(const std::vector<ServerEngine*>& servers, const std::string& name);
// By any of its names, any case; nullptr if none.
ServerEngine* FindServer(const std::vector<ServerEngine*>& servers, const std::string& name);

// "\\SERVER\SHARE", "\\SERVER" or "SERVER\SHARE" split into its parts;
// nullopt for anything else.
struct RemoteName {
    std::string server;
    std::string share;  // empty when the name stops at the server
};
std::optional<RemoteName> ParseRemoteName(const std::string& remote);

}  // namespace nimbrel::sim
