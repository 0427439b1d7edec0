// User accounts, groups and memberships, and the password change.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "netmgt/objects_names.h"

namespace nimbrel {

constexpr std::uint32_t kCreateUserCode = 0x6C00;
constexpr std::uint32_t kDeleteUserCode = 0x7000;
constexpr std::uint32_t kCreateGroupCode = 0x7400;
constexpr std::uint32_t kDeleteGroupCode = 0x7800;
constexpr std::uint32_t kAddUserToGroupCode = 0x7C00;
constexpr std::uint32_t kDeleteUserFromGroupCode = 0x8000;
// The password change has no code of its own in the request table; the
// simulated server takes it at 0x8400 (server/README.md).
constexpr std::uint32_t kChangePasswordCode = 0x8400;

constexpr std::size_t kCreateUserRequestSize = 128;
constexpr std::size_t kDeleteUserRequestSize = 62;
constexpr std::size_t kCreateGroupRequestSize = 56;
constexpr std::size_t kDeleteGroupRequestSize = 54;
constexpr std::size_t kMembershipRequestSize = 102;
constexpr std::size_t kChangePasswordRequestSize = 74;
constexpr std::size_t kPasswordWidth = 32;

std::array<std::uint8_t, kCreateUserRequestSize> EncodeCreateUser(const std::string& user, const std::string& text32,
                                                                  const std::string& homeDirectory,
                                                                  bool supervisor);
std::array<std::uint8_t, kDeleteUserRequestSize> EncodeDeleteUser(const std::string& user);
std::array<std::uint8_t, kCreateGroupRequestSize> EncodeCreateGroup(const std::string& group);
std::array<std::uint8_t, kDeleteGroupRequestSize> EncodeDeleteGroup(const std::string& group);
std::array<std::uint8_t, kMembershipRequestSize> EncodeMembership(std::uint32_t code, const std::string& user,
                                                                  const std::string& group);
std::array<std::uint8_t, kChangePasswordRequestSize> EncodeChangePassword(ObjectId user, const std::string& oldPassword,
                                                                          const std::string& newPassword);

// None of these reads the server's answer. -1, or 66 when the protocol file is closed.
std::int16_t NetMgtCreateUserAccount(std::int16_t index, const std::string& user, const std::string& text32,
                                     const std::string& homeDirectory, std::int16_t supervisor);
// 0 ("empty"), or 66 when closed.
std::int16_t NetMgtDeleteUserAccount(std::int16_t index, const std::string& user);
std::int16_t NetMgtCreateGroup(std::int16_t index, const std::string& group);
std::int16_t NetMgtDeleteGroup(std::int16_t index, const std::string& group);
std::int16_t NetMgtAddUserToGroup(std::int16_t index, const std::string& user, const std::string& group);
std::int16_t NetMgtDeleteUserFromGroup(std::int16_t index, const std::string& user, const std::string& group);

// Result of the user-ID look-up of the last NetMgtChangePassword.
extern std::int16_t ChangePasswordLookupResult;
// Looks the user up, then sends the change. 0 ("empty"), or 66 when closed.
std::int16_t NetMgtChangePassword(std::int16_t index, const std::string& user, const std::string& oldPassword,
                                  const std::string& newPassword);

}  // namespace nimbrel
