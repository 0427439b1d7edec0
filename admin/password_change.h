// The password change as the administrator sends it, with the server's answer.
#pragma once

#include <cstdint>
#include <string>

namespace nimbrel::admin {

// Sends the change for `user` with an empty old password (a supervisor's
// login needs none) and reads the server's status: 0 changed, 66 not open,
// else the server's status (222 wrong old password, 198 no rights ...).
std::int32_t ChangeUserPassword(std::int16_t index, const std::string& user, const std::string& newPassword);

}  // namespace nimbrel::admin
