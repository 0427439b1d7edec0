// IP settings sent by ip set and not yet taken by a reboot. The server's
// find answer shows only the values it runs with, so the command keeps what
// it sent (section [CLI Pending IP] of mavren.ini) until the server reboots.
#pragma once

#include <optional>
#include <string>

#include "datagram/format.h"

namespace nimbrel::cli {

// The values sent to the server earlier, or nullopt when none are pending.
// Values the server already runs with (it rebooted meanwhile) are forgotten.
std::optional<datagram::ServerDescription> ReadPendingIp(const datagram::ServerDescription& current);
void WritePendingIp(const datagram::ServerDescription& sent);
void ForgetPendingIp(const datagram::EthernetAddress& ethernet);

// "ip 10.0.0.5, mask 255.255.255.0, router 10.0.0.1, name LAB6, domain X".
std::string SettingsText(const datagram::ServerDescription& values);
// What is pending and which of those values the new ones change.
std::string PendingWarning(const datagram::ServerDescription& pending, const datagram::ServerDescription& wanted);

}  // namespace nimbrel::cli
