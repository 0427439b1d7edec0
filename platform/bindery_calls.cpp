/*
 * Answers two late-bound methods by talking to the provider over its socket. One lists the servers
 * of the NetWare side and writes them to the settings file, the other looks up a connection
 * number. The listing scans the bindery when there is a default connection and otherwise walks the
 * network tree; both ways fill the same list, which is sorted and numbered at the end. A failed
 * lookup gives 0, while a call that is not supported raises an error.
 */
#include "platform/bindery_calls.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "common/error.h"
#include "common/helpers.h"
#include "common/settings.h"
#include "platform/nwcalls_abi.h"
#include "platform/nwcalls_proto.h"
#include "platform/provider_client.h"

namespace nimbrel::platform {

namespace {

using namespace nimbrel::nwproto;

constexpr const char* kSection = "NCP SERVERS";
constexpr int kErrorNotSupported = 438;
// Depth counts from 0 at the top, so levels 0 to 4 are opened and anything deeper is left out.
constexpr int kMaxDepth = 4;

bool IsNetWare(std::string provider) {
    std::transform(provider.begin(), provider.end(), provider.begin(), [](unsigned char c) { return std::tolower(c); });
    return provider.find("netware") != std::string::npos;
}

}  // namespace

BinderyCalls::BinderyCalls(NetworkConfiguration configuration) : configuration_(std::move(configuration)) {
    // Filled in once here, so the methods can use the socket path without testing it.
    if (configuration_.providerSocket.empty()) configuration_.providerSocket = DefaultSocketPath();
}

AutomationValue BinderyCalls::Call(const std::string& method, std::vector<AutomationValue>& args) {
    // The number of arguments is part of the match: the right name with none or two arguments ends
    // in the same error as an unknown name.
    if (method == "Find_NCP_CDServers_InTheNetwork" && args.size() == 1) {
        FindNcpServers(AutomationText(args[0]));
        return {};
    }
    if (method == "ConnectionNumber" && args.size() == 1) return ConnectionNumber(AutomationText(args[0]));
    throw RaisedError(kErrorNotSupported, kBinderyCallsProgId, "Object doesn't support this property or method");
}

AutomationValue BinderyCalls::Get(const std::string&) {
    throw RaisedError(kErrorNotSupported, kBinderyCallsProgId, "Object doesn't support this property or method");
}

void BinderyCalls::Set(const std::string&, const AutomationValue&) {
    throw RaisedError(kErrorNotSupported, kBinderyCallsProgId, "Object doesn't support this property or method");
}

void BinderyCalls::FindNcpServers(const std::string& settingsFile) {
    std::vector<std::string> names;
    const std::string& socket = configuration_.providerSocket;
    const int timeout = configuration_.providerTimeoutMs;

    Bytes reply;
    std::uint32_t connection = 0;
    bool haveDefault = false;
    if (ProviderExchange(socket, Request(kNWGetDefaultConnectionID, ::getpid()).Data(), reply, timeout) == 0) {
        Reader r(reply);
        haveDefault = r.U32() == kNWSuccess;
        connection = r.U32();
        // Checked after both reads, so a reply too short to hold the connection number counts as
        // no default connection and leads to the tree walk.
        haveDefault = haveDefault && r.Ok();
    }
    if (haveDefault) {
        // The scan's starting value. Each request carries the number from the reply before it, so
        // if the first reply names object 7, the next request asks for what follows 7.
        std::uint32_t objectNumber = 0xFFFFFFFFu;
        std::set<std::uint32_t> seen;
        for (;;) {
            Writer w = Request(kNWScanObject, ::getpid());
            w.U32(connection).Text("*").U16(kNWObjectTypeNimbrelServer).U32(objectNumber);
            if (ProviderExchange(socket, w.Data(), reply, timeout) != 0) break;
            Reader r(reply);
            std::uint32_t answer = r.U32();
            objectNumber = r.U32();
            std::string name = r.Text();
            // A repeated object number ends the scan, since a provider that keeps giving the same
            // numbers would hold it here forever. Names gathered before a bad reply are kept.
            if (!r.Ok() || answer != kNWSuccess || !seen.insert(objectNumber).second) break;
            names.push_back(name.substr(0, kNWNameSize - 1));
        }
    } else {
        // No NetWare login: the NetWare side of the network lists the servers.
        std::unique_ptr<NetworkClient> network = MakeSimNetworkClient(configuration_);
        // The lambda receives itself as an argument, because it cannot use its own name while its
        // auto type is still being deduced.
        auto walk = [&](auto& self, const NetResource* parent, int depth) -> void {
            EnumHandle h = 0;
            // The depth is tested first, so no handle is opened beyond the limit and none is left
            // to close on this return.
            if (depth > kMaxDepth || network->OpenEnum(kScopeGlobalNet, kResourceTypeAny, kUsageContainer, parent, h) != kNetOk)
                return;
            // Each level needs its own list: the nested call works from a pointer to one of these
            // entries.
            std::vector<NetResource> entries;
            while (network->EnumResource(h, -1, 1 << 16, entries) == kNetOk) {
                for (const NetResource& e : entries) {
                    if (!IsNetWare(e.provider)) continue;
                    // A server is taken and not entered, a share is ignored, and every other kind
                    // of entry is searched further down.
                    if (e.displayType == kDisplayServer)
                        names.push_back(e.remoteName.substr(std::min(e.remoteName.find_first_not_of('\\'), e.remoteName.size())));
                    else if (e.displayType != kDisplayShare)
                        self(self, &e, depth + 1);
                }
            }
            network->CloseEnum(h);
        };
        walk(walk, nullptr, 0);
    }

    // Sorting comes before numbering, so Server1 is the first name in sorted order, not the first
    // one found.
    SortNames(names, static_cast<int>(names.size()));
    // Cleared first, or a shorter list would leave old entries behind: going from 5 servers to 3
    // would keep Server4 and Server5.
    WriteSettingText(kSection, std::nullopt, std::nullopt, settingsFile);
    for (std::size_t n = 0; n < names.size(); ++n)
        WriteSettingText(kSection, "Server" + std::to_string(n + 1), names[n], settingsFile);
}

std::int32_t BinderyCalls::ConnectionNumber(const std::string& serverName) {
    // This service is a process of its own: the provider answers for the
    // connections of every program of this user, as the workstation's
    // NetWare client would.
    Writer w = Request(kNWWorkstationConnectionNumber, ::getpid());
    w.Text(serverName);
    Bytes reply;
    if (ProviderExchange(configuration_.providerSocket, w.Data(), reply, configuration_.providerTimeoutMs) != 0) return 0;
    Reader r(reply);
    std::uint32_t answer = r.U32();
    std::uint16_t number = r.U16();
    // The reply must end exactly after the number; a short one or one with extra bytes gives 0,
    // like a refusal.
    return r.AtEnd() && answer == kNWSuccess ? number : 0;
}

}  // namespace nimbrel::platform
