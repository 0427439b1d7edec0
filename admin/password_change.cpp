#include "admin/password_change.h"

#include <array>

#include "common/bytes.h"
#include "common/trace.h"
#include "netmgt/channel.h"
#include "netmgt/objects_accounts.h"
#include "netmgt/request.h"
#include "netmgt/server_table.h"

namespace nimbrel::admin {

std::int32_t ChangeUserPassword(std::int16_t index, const std::string& user, const std::string& newPassword) {
    TraceScope trace("frmPassword", "ChangeUserPassword");
    const std::int16_t sent = NetMgtChangePassword(index, user, "", newPassword);
    if (sent != 0) return sent;
    // The request itself never reads the answer; without it a refused change
    // would look like a done one.
    std::array<std::uint8_t, 4> status{};
    NetMgt_ReadResult(CurrentHandle, kResultArea, status, "change password");
    return GetI32(status, 0);
}

}  // namespace nimbrel::admin
