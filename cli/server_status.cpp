#include "cli/server_status.h"

#include "cli/cli_error.h"
#include "netmgt/server_requests.h"

namespace nimbrel::cli {

std::int32_t LastServerStatus(std::int16_t index) { return NetMgtGetLastError(index); }

void RefuseWith(const std::string& message, std::int32_t status) {
    throw Refused(message + " (server status " + std::to_string(status) + ")", status);
}

}  // namespace nimbrel::cli
