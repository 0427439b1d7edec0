// The bindery-calls object that stands in for the NetWare library when a
// workstation has none: it finds the Nimbrel servers of the NetWare side and
// tells this workstation's connection number on one of them, asking the
// simulator's provider directly. Offered on the session bus by nimbrel-bindery.
#pragma once

#include <cstdint>
#include <string>

#include "platform/automation.h"
#include "platform/network_client.h"

namespace nimbrel::platform {

constexpr const char* kBinderyCallsProgId = "OLE16NWC.OLE16NWBinderyCalls";

class BinderyCalls : public AutomationObject {
public:
    explicit BinderyCalls(NetworkConfiguration configuration);

    // Methods "Find_NCP_CDServers_InTheNetwork" (settings file) and
    // "ConnectionNumber" (server name); anything else raises 438.
    AutomationValue Call(const std::string& method, std::vector<AutomationValue>& args) override;
    AutomationValue Get(const std::string& property) override;
    void Set(const std::string& property, const AutomationValue& value) override;

    // Rewrites section "NCP SERVERS" of the settings file with the servers
    // found: by a bindery scan of the default NetWare connection, or, when
    // there is none, from the NetWare side of the network enumeration.
    void FindNcpServers(const std::string& settingsFile);
    // The workstation's connection number on the server (made by any program
    // of this user), 0 when it has none.
    std::int32_t ConnectionNumber(const std::string& serverName);

private:
    NetworkConfiguration configuration_;
};

}  // namespace nimbrel::platform
