#include "admin/password_change.h"

#include <array>

#include "common/bytes.h"
#include "common/trace.h"
#include "netmgt/channel.h"
#include "netmgt/objects_accounts.h"
#include "netmgt/objects_names.h"
#include "netmgt/request.h"
#include "netmgt/server_table.h"

namespace nimbrel::admin {

std::int32_t ChangeUserPassword(std::int16_t index, const std::string& user, const std::string& newPassword) {
    TraceScope trace("frmPassword", "ChangeUserPassword");
    // The look-up leaves the user's ID in the result area, where the change
    // itself looks it up again just before it is sent.
    ObjectId id = 0;
    if (const std::int16_t looked = NetMgtGetObjectID(index, user, kObjectTypeUser, id); looked != 0) return looked;
    if (id == 0) return kPasswordUserNotFound;
    const std::int16_t sent = NetMgtChangePassword(index, user, "", newPassword);
    if (sent != 0) return sent;
    // The request reads no answer. A server that answers the change leaves
    // its status in the result area; one that does not leaves the ID there,
    // and then the request's own answer is all there is.
    std::array<std::uint8_t, 4> area{};
    NetMgt_ReadResult(CurrentHandle, kResultArea, area, "change password");
    const std::int32_t word = GetI32(area, 0);
    return word == id ? sent : word;
}

}  // namespace nimbrel::admin
