#include "netmgt/objects_lists.h"

#include <utility>

#include "common/helpers.h"
#include "common/long_action.h"
#include "common/texts.h"
#include "common/trace.h"
#include "common/ui.h"
#include "netmgt/request.h"
#include "netmgt/objects_properties.h"

namespace nimbrel {

// Starts with the unused slot alone, so the rule that the size is the count plus 1 holds before
// the first fetch too.
std::vector<UserListEntry> UserList(1);
std::int16_t UserCount = 0;
std::vector<std::string> GroupList(1);
std::int16_t GroupCount = 0;
bool UserListReadsHomeDirectories = false;
std::int16_t HomeDirectoryReadResult = 0;

std::int16_t NetMgtGetObjectListByObjectType(std::int16_t index, std::int16_t type, std::vector<std::string>& names,
                                             std::vector<ObjectId>& ids, std::int16_t& count) {
    if (names.empty()) names.resize(1);
    if (ids.empty()) ids.resize(1);
    count = 0;
    if (SelectServer(index) == 0) return 0;
    TraceScope trace(kNetWFunc, "NetMgtGetObjectListByObjectType");
    ObjectId lastId = -1;
    std::int32_t n = 1;
    for (;;) {
        // A list fill the user stopped keeps what it has found.
        if (ActionStopped()) break;
        std::int16_t scanType = type;
        std::int16_t foundType = 0;
        if (NetMgtScanObject(index, scanType, lastId, names[static_cast<std::size_t>(n - 1)], foundType) != 0) break;
        ids[static_cast<std::size_t>(n - 1)] = lastId;
        if (n == kMaxListedObjects) {
            LogError(std::nullopt, "Object scan of type " + std::to_string(type) + " stopped after " +
                                       std::to_string(kMaxListedObjects) + " objects");
            ++n;
            break;
        }
        ActionRows(n);
        ++n;
        names.resize(static_cast<std::size_t>(n));
        ids.resize(static_cast<std::size_t>(n));
    }
    count = static_cast<std::int16_t>(n - 1);
    return 0;
}

void NetMgt_GetUserList(std::int16_t& index) {
    if (SelectServer(index) < 1) return;
    TraceScope trace(kNetWFunc, "NetMgt_GetUserList");
    std::vector<std::string> names(1);
    std::vector<ObjectId> ids(1);
    std::int16_t count = 0;
    NetMgtGetObjectListByObjectType(index, kObjectTypeUser, names, ids, count);
    // Titled like any box that names no title: after the program.
    if (count == 0 && !ActionStopped()) Ui().MessageBox(LoadText(1847), kStyleInformation, GetProgramIdentity().exeName);
    SortNamesWithIds(names, ids, count);
    UserList.assign(static_cast<std::size_t>(count) + 1, UserListEntry{});
    UserCount = count;
    // The scanned names are not used again: each is cut in place and moved.
    for (std::size_t i = 1; i <= static_cast<std::size_t>(count); ++i) {
        UserList[i].Name = TrimTrailingBlanks(std::move(names[i - 1]));
    }
    if (!UserListReadsHomeDirectories) return;
    for (std::size_t i = 1; i <= static_cast<std::size_t>(count); ++i) {
        // Stopped, the names stay; a home directory not read stays blank (only
        // shown: a user's save never writes it back).
        if (ActionStopped()) break;
        ActionRows(static_cast<long>(i - 1), count);
        std::int16_t segment = 1;
        std::int16_t more = 0;
        std::string value;
        HomeDirectoryReadResult = NetMgtReadPropertyValue(index, ids[i - 1], "HOMEDIRPATH", segment, value, more);
        UserList[i].HomeDirectory = FixedText(std::move(value), kHomeDirectoryCharacters);
    }
}

void NetMgt_GetGroupList(std::int16_t& index) {
    if (SelectServer(index) < 1) return;
    TraceScope trace(kNetWFunc, "NetMgt_GetGroupList");
    std::vector<std::string> names(1);
    std::vector<ObjectId> ids(1);
    std::int16_t count = 0;
    NetMgtGetObjectListByObjectType(index, kObjectTypeGroup, names, ids, count);
    SortNames(names, count);
    GroupList.assign(static_cast<std::size_t>(count) + 1, std::string());
    GroupCount = count;
    for (std::size_t i = 1; i <= static_cast<std::size_t>(count); ++i) {
        GroupList[i] = TrimTrailingBlanks(std::move(names[i - 1]));
    }
}

std::int16_t NetMgt_GetUserORGroupStrList(std::int16_t index, std::int16_t type, std::vector<std::string>& names) {
    names.clear();
    if (SelectServer(index) == 0) return 0;
    TraceScope trace(kNetWFunc, "NetMgt_GetUserORGroupStrList");
    std::vector<std::string> work(1);
    std::vector<ObjectId> ids(1);
    std::int16_t count = 0;
    NetMgtGetObjectListByObjectType(index, type, work, ids, count);
    SortNames(work, count);
    names.reserve(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
        std::string& name = work[i];
        const std::size_t zero = name.find('\0');
        name.resize(zero == std::string::npos ? 0 : zero);  // as TextBeforeZero, without the copy
        names.push_back(std::move(name));
    }
    return count;
}

}  // namespace nimbrel
