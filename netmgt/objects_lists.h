// The server's users and groups as sorted lists, built by scanning the
// object database.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "netmgt/objects_names.h"

namespace nimbrel {

constexpr std::size_t kHomeDirectoryCharacters = 128;
// Counts are 16-bit: a scan that keeps finding objects stops here (logged).
constexpr std::int32_t kMaxListedObjects = 32767;

struct UserListEntry {
    std::string Name;           // trailing blanks removed; the zero character stays
    std::string HomeDirectory;  // fixed 128 characters; filled only when home directories are read
};

// Module state of NetWFunc: 1-based tables, [0] unused.
extern std::vector<UserListEntry> UserList;
extern std::int16_t UserCount;
extern std::vector<std::string> GroupList;
extern std::int16_t GroupCount;
// The administrator reads each user's HOMEDIRPATH with the list; the console does not.
extern bool UserListReadsHomeDirectories;
// Result of the last home-directory read.
extern std::int16_t HomeDirectoryReadResult;

// Scans every object of the type. names and ids hold entry n at [n - 1];
// on return they hold count found entries plus the failed scan's entry,
// which does not count. Result 0 ("empty"); a closed protocol file gives count 0.
std::int16_t NetMgtGetObjectListByObjectType(std::int16_t index, std::int16_t type, std::vector<std::string>& names,
                                             std::vector<ObjectId>& ids, std::int16_t& count);

// Fills UserList / UserCount, sorted by name; text 1847 when there is no
// user. Nothing is done when the protocol file is closed.
void NetMgt_GetUserList(std::int16_t& index);
// Fills GroupList / GroupCount, sorted; no message when there is none.
void NetMgt_GetGroupList(std::int16_t& index);
// The names of all objects of the type, sorted, each cut at its zero, in
// names[0 .. count - 1]. Returns count; 0 when closed.
std::int16_t NetMgt_GetUserORGroupStrList(std::int16_t index, std::int16_t type, std::vector<std::string>& names);

}  // namespace nimbrel
