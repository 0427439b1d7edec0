/*
 * Creates and deletes users and groups, changes memberships and changes passwords, sending one
 * fixed-layout record per call. The encoders build the records without touching a connection; the
 * NetMgt functions select the server and send the matching record under its code. Since the
 * answers to these requests are not read, a return value other than kNotOpen says only that the
 * request was passed on. The password change alone has an earlier step, which turns the user name
 * into an ID.
 */
#include "netmgt/objects_accounts.h"

#include "common/bytes.h"
#include "common/trace.h"
#include "netmgt/channel.h"
#include "netmgt/request.h"

namespace nimbrel {

// Shared by all callers and overwritten by each password change that finds its server open; a call
// that ends with kNotOpen leaves the earlier value. A 0 means that the look-up was carried out,
// not that the user exists, because an unknown name also gives 0, with ID 0.
std::int16_t ChangePasswordLookupResult = 0;

namespace {
constexpr std::size_t kText32Width = 32;
constexpr std::size_t kHomeDirectoryWidth = 32;
// Each check adds the offset of the last text field, its width and any zero tail, and compares the
// sum with the record size: 88 + 32 + 8 = 128 for a new user. A changed width then stops the build
// until the layout is brought into line.
static_assert(88 + kHomeDirectoryWidth + 8 == kCreateUserRequestSize);
static_assert(6 + kObjectNameWidth + 8 == kDeleteUserRequestSize);
static_assert(8 + kObjectNameWidth == kCreateGroupRequestSize);
static_assert(6 + kObjectNameWidth == kDeleteGroupRequestSize);
static_assert(54 + kObjectNameWidth == kMembershipRequestSize);
static_assert(42 + kPasswordWidth == kChangePasswordRequestSize);
}  // namespace

std::array<std::uint8_t, kCreateUserRequestSize> EncodeCreateUser(const std::string& user, const std::string& text32,
                                                                  const std::string& homeDirectory,
                                                                  bool supervisor) {
    std::array<std::uint8_t, kCreateUserRequestSize> r{};
    PutU32(r, 0, kCreateUserCode);
    PutU16(r, 4, 0);
    // The word is exactly 1 or 0, because NetMgtCreateUserAccount reduces any non-zero argument to
    // true first.
    PutU16(r, 6, supervisor ? 1 : 0);
    PutText(r, 8, kObjectNameWidth, user);
    // The text fields lie end to end: the name fills bytes 8 to 55, this text 56 to 87 and the
    // home directory 88 to 119. Widening one means moving those after it.
    PutText(r, 56, kText32Width, text32);
    // A longer home directory goes as its first 32 bytes, with no zero.
    PutText(r, 88, kHomeDirectoryWidth, homeDirectory);
    // 8 bytes zero at offset 120
    return r;
}

std::array<std::uint8_t, kDeleteUserRequestSize> EncodeDeleteUser(const std::string& user) {
    std::array<std::uint8_t, kDeleteUserRequestSize> r{};
    PutU32(r, 0, kDeleteUserCode);
    // Bytes 4 and 5 stay zero and the name follows at 6, two bytes earlier than in the create
    // record.
    PutText(r, 6, kObjectNameWidth, user);
    // 8 bytes zero at offset 54
    return r;
}

std::array<std::uint8_t, kCreateGroupRequestSize> EncodeCreateGroup(const std::string& group) {
    std::array<std::uint8_t, kCreateGroupRequestSize> r{};
    PutU32(r, 0, kCreateGroupCode);
    // offset 6 stays 0; the name starts at 8
    PutText(r, 8, kObjectNameWidth, group);
    return r;
}

std::array<std::uint8_t, kDeleteGroupRequestSize> EncodeDeleteGroup(const std::string& group) {
    std::array<std::uint8_t, kDeleteGroupRequestSize> r{};
    PutU32(r, 0, kDeleteGroupCode);
    // The name sits at 6 here but at 8 in EncodeCreateGroup, which is why the sizes differ: 6 + 48
    // = 54 against 8 + 48 = 56. The two builders are not interchangeable.
    PutText(r, 6, kObjectNameWidth, group);
    return r;
}

// Adding and removing a member differ only in the code, so both share this builder.
std::array<std::uint8_t, kMembershipRequestSize> EncodeMembership(std::uint32_t code, const std::string& user,
                                                                  const std::string& group) {
    std::array<std::uint8_t, kMembershipRequestSize> r{};
    PutU32(r, 0, code);
    PutText(r, 6, kObjectNameWidth, user);
    PutText(r, 54, kObjectNameWidth, group);
    return r;
}

std::array<std::uint8_t, kChangePasswordRequestSize> EncodeChangePassword(ObjectId user, const std::string& oldPassword,
                                                                          const std::string& newPassword) {
    std::array<std::uint8_t, kChangePasswordRequestSize> r{};
    PutU32(r, 0, kChangePasswordCode);
    // The user goes as an ID in bytes 6 to 9, followed by the old password in 10 to 41 and the new
    // one in 42 to 73. Swapping the two passwords would still give a well-formed record, so their
    // order matters.
    PutI32(r, 6, user);
    PutText(r, 10, kPasswordWidth, oldPassword);
    PutText(r, 42, kPasswordWidth, newPassword);
    return r;
}

std::int16_t NetMgtCreateUserAccount(std::int16_t index, const std::string& user, const std::string& text32,
                                     const std::string& homeDirectory, std::int16_t supervisor) {
    const std::int16_t handle = SelectServer(index);
    if (handle == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtCreateUserAccount");
    NetMgt_SendInstruction(handle, kCreateUserCode, EncodeCreateUser(user, text32, homeDirectory, supervisor != 0),
         "create user account");
    // The normal return here is -1, while the other senders in this group return 0, so no single
    // value stands for success across them.
    return -1;
}

std::int16_t NetMgtDeleteUserAccount(std::int16_t index, const std::string& user) {
    const std::int16_t handle = SelectServer(index);
    if (handle == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtDeleteUserAccount");
    NetMgt_SendInstruction(handle, kDeleteUserCode, EncodeDeleteUser(user), "delete user account");
    return 0;
}

std::int16_t NetMgtCreateGroup(std::int16_t index, const std::string& group) {
    const std::int16_t handle = SelectServer(index);
    if (handle == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtCreateGroup");
    NetMgt_SendInstruction(handle, kCreateGroupCode, EncodeCreateGroup(group), "create group");
    return 0;
}

std::int16_t NetMgtDeleteGroup(std::int16_t index, const std::string& group) {
    const std::int16_t handle = SelectServer(index);
    if (handle == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtDeleteGroup");
    NetMgt_SendInstruction(handle, kDeleteGroupCode, EncodeDeleteGroup(group), "delete group");
    return 0;
}

// Both names travel as text with no ID look-up before the send, so nothing here tells the caller
// whether the user or the group exists.
std::int16_t NetMgtAddUserToGroup(std::int16_t index, const std::string& user, const std::string& group) {
    const std::int16_t handle = SelectServer(index);
    if (handle == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtAddUserToGroup");
    // The code is given twice and has to match: once to the send call and once as the first word
    // of the record.
    NetMgt_SendInstruction(handle, kAddUserToGroupCode, EncodeMembership(kAddUserToGroupCode, user, group), "add user to group");
    return 0;
}

std::int16_t NetMgtDeleteUserFromGroup(std::int16_t index, const std::string& user, const std::string& group) {
    const std::int16_t handle = SelectServer(index);
    if (handle == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtDeleteUserFromGroup");
    NetMgt_SendInstruction(handle, kDeleteUserFromGroupCode, EncodeMembership(kDeleteUserFromGroupCode, user, group),
         "delete user from group");
    return 0;
}

std::int16_t NetMgtChangePassword(std::int16_t index, const std::string& user, const std::string& oldPassword,
                                  const std::string& newPassword) {
    const std::int16_t handle = SelectServer(index);
    if (handle == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtChangePassword");
    // Starts at 0 because NetMgtGetObjectID leaves the ID untouched when it returns kNotOpen; the
    // record then carries 0 and not an undefined value.
    ObjectId id = 0;
    // The look-up has to come first, since the record holds the ID and not the name. Its result is
    // kept for the caller to inspect and does not hold back the send; an unknown user goes out as
    // ID 0.
    ChangePasswordLookupResult = NetMgtGetObjectID(index, user, kObjectTypeUser, id);
    NetMgt_SendInstruction(handle, kChangePasswordCode, EncodeChangePassword(id, oldPassword, newPassword), "change password");
    return 0;
}

}  // namespace nimbrel
