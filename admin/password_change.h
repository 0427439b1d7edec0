// The password change as the administrator sends it, with the server's answer.
#pragma once

#include <cstdint>
#include <string>

namespace nimbrel::admin {

// The user is not on the server: nothing was sent.
constexpr std::int32_t kPasswordUserNotFound = 99;

// Sends the change for `user` with an empty old password (a supervisor's
// login needs none): 0 changed (or sent to a server that answers no status),
// 66 not open, 99 no such user, else the status the server answered (222
// wrong old password, 198 no rights ...).
std::int32_t ChangeUserPassword(std::int16_t index, const std::string& user, const std::string& newPassword);

}  // namespace nimbrel::admin
