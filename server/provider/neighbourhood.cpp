// Enumeration of the simulated network: networks, domains, servers, shares.
#include <algorithm>
#include <map>

#include "server/provider/connection.h"
#include "server/provider/names.h"
#include "server/provider/network_provider.h"

namespace nimbrel::sim {

using namespace nimbrel::nwproto;

namespace {

// Serves both as the remote name of the network's container and as the provider of the entries
// below it; NetWare has a separate text for each.
constexpr const char* kMicrosoftNetwork = "Microsoft Windows Network";
constexpr const char* kNetWareNetwork = "NetWare Network";
constexpr const char* kNetWareProvider = "NetWare Services";

Resource Container(std::uint32_t scope, std::uint32_t display, const std::string& remote, const std::string& provider) {
    return Resource{scope, kTypeAny, display, kUsageContainer, "", remote, "", provider};
}

// The leading backslashes let a caller pass the entry back as a parent, since ParseRemoteName
// accepts that form.
Resource ServerEntry(std::uint32_t scope, const std::string& name, const std::string& comment,
                     const std::string& provider) {
    return Resource{scope, kTypeAny, kDisplayServer, kUsageContainer, "", "\\\\" + name, comment, provider};
}

// The engine's own domain wins, then the one in its IP settings, then WORKGROUP. The result is
// upper case, so callers can compare it with == against NameUpper text.
std::string DomainOf(const ServerEngine& e) {
    std::string d = e.Domain();
    if (d.empty()) d = e.Ip().domain;
    return NameUpper(d.empty() ? "WORKGROUP" : d);
}

// Servers of the Microsoft side, by upper-case domain: remote name -> record.
std::map<std::string, std::map<std::string, Resource>> MicrosoftDomains(const std::vector<ServerEngine*>& servers,
                                                                        const std::vector<Neighbour>& neighbours,
                                                                        std::uint32_t scope) {
    std::map<std::string, std::map<std::string, Resource>> domains;
    auto add = [&](const std::string& domain, const std::string& name, const std::string& comment) {
        // try_emplace keeps the first record for a name. Servers are added before neighbours, so a
        // neighbour of the same name in the same domain does not replace the server's own entry.
        domains[NameUpper(domain)].try_emplace(NameUpper(name), ServerEntry(scope, name, comment, kMicrosoftNetwork));
    };
    for (const ServerEngine* e : servers)
        if (e->ServesMicrosoft() && !e->GetFaults().vanished) add(DomainOf(*e), MicrosoftNameOf(*e), e->Comment());
    for (const Neighbour& n : neighbours) {
        auto t = FindTarget(servers, n.name);
        // A neighbour without a comment whose name is a simulated server's Microsoft name stands
        // for that server: it borrows the server's comment and goes away when the server vanishes.
        // One with its own comment, or with a name no server has, is listed as it stands.
        bool nimbrel = t && t->type == kSessionMicrosoft && n.comment.empty();
        if (nimbrel && t->engine->GetFaults().vanished) continue;
        add(n.domain, n.name, nimbrel ? t->engine->Comment() : n.comment);
    }
    return domains;
}

}  // namespace

std::vector<Neighbour> DefaultNeighbours(const std::vector<ServerEngine*>& servers, const std::string& secondDomain) {
    std::vector<Neighbour> out = {
        {secondDomain, "FILESRV", "Departmental file server"},
        {secondDomain, "PRINTGATE", "nimbrel v4.10 print gateway"},
        {secondDomain, "BACKUP", ""},
    };
    for (const ServerEngine* e : servers) {
        // The first Microsoft server outside the second domain is listed there as well, so one
        // server shows up in two domains. Its comment is left empty because MicrosoftDomains takes
        // an empty one as the sign to use the engine's.
        if (e->ServesMicrosoft() && DomainOf(*e) != NameUpper(secondDomain)) {
            out.push_back({secondDomain, MicrosoftNameOf(*e), ""});
            break;
        }
    }
    return out;
}

// Gives one level of the tree per call: networks, then domains or NetWare servers, then Microsoft
// servers, then shares. The caller descends by passing a returned entry as the parent. The lists
// are rebuilt from the servers each time, so a server that vanishes between calls drops out of the
// next server list.
std::uint32_t NetworkProvider::Enumerate(std::uint32_t scope, std::uint32_t type, std::uint32_t,
                                         const std::optional<Resource>& parent, std::vector<Resource>& entries) {
    std::lock_guard lock(mutex_);
    entries.clear();
    if (scope == kScopeContext && !parent) {
        // The workstation's own domain.
        auto domains = MicrosoftDomains(servers_, options_.neighbours, scope);
        // operator[] works on a local copy, so a domain without servers simply gives an empty list
        // and kNoError.
        for (auto& [key, server] : domains[NameUpper(options_.workstationDomain)]) entries.push_back(server);
        return kNoError;
    }
    if (scope != kScopeGlobalNet) return kNoError;  // nothing remembered or connected to list

    if (!parent) {
        entries.push_back(Container(scope, kDisplayNetwork, kMicrosoftNetwork, kMicrosoftNetwork));
        entries.push_back(Container(scope, kDisplayNetwork, kNetWareNetwork, kNetWareProvider));
        return kNoError;
    }
    // A parent with usage 0 passes, so a caller may fill in just the display type and the name.
    if (parent->usage != 0 && !(parent->usage & kUsageContainer)) return kNotContainer;

    switch (parent->displayType) {
    case kDisplayNetwork:
        if (NamesEqual(parent->remoteName, kMicrosoftNetwork)) {
            for (auto& [domain, servers] : MicrosoftDomains(servers_, options_.neighbours, scope))
                entries.push_back(Container(scope, kDisplayDomain, domain, kMicrosoftNetwork));
            return kNoError;
        }
        if (NamesEqual(parent->remoteName, kNetWareNetwork)) {
            for (const ServerEngine* e : servers_)
                if (e->ServesNetWare() && !e->GetFaults().vanished)
                    entries.push_back(ServerEntry(scope, NetWareNameOf(*e), "", kNetWareProvider));
            return kNoError;
        }
        return kBadNetName;
    case kDisplayDomain: {
        auto domains = MicrosoftDomains(servers_, options_.neighbours, scope);
        auto it = domains.find(NameUpper(parent->remoteName));
        // Unlike the context scope above, a domain named by the caller must exist.
        if (it == domains.end()) return kBadNetName;
        for (auto& [key, server] : it->second) entries.push_back(server);
        return kNoError;
    }
    case kDisplayServer: {
        auto remote = ParseRemoteName(parent->remoteName);
        auto target = remote ? FindTarget(servers_, remote->server) : std::nullopt;
        // A name that cannot be parsed leaves target empty, so the test stops before remote is
        // dereferenced.
        if (!target || !remote->share.empty()) return kBadNetName;
        // The share is added to the parent's name as the caller spelled it. Asking for another
        // resource type succeeds with no entries. IPC$ is not listed, though AddConnection accepts
        // it.
        if (type == kTypeAny || type == kTypeDisk)
            entries.push_back(Resource{scope, kTypeDisk, kDisplayShare, kUsageConnectable, "",
                                       parent->remoteName + "\\SYS", "", parent->provider});
        return kNoError;
    }
    default:
        return kNotContainer;
    }
}

}  // namespace nimbrel::sim
