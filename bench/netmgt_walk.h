// The walk of bench_netmgt_walk: a server with 200 volumes and 300 users
// walked as the console and the administrator do (every volume page, the
// user list with home directories), shared by the benchmarks that make it
// over another channel.
#pragma once

#include <cstdint>
#include <string>

#include "netmgt/objects_lists.h"
#include "netmgt/server_table.h"
#include "netmgt/volume_requests.h"
#include "server/engine/engine.h"

namespace nimbrel::bench_walk {

inline constexpr int kVolumes = 200;
inline constexpr int kUsers = 300;

// Pages of eight volumes, two transfers each; one scan per user plus the
// scan that ends the list, two transfers each; one home directory per user,
// two transfers each.
inline constexpr std::int64_t kExpectedTransfers = 2 * ((kVolumes + 7) / 8) + 2 * (kUsers + 1) + 2 * kUsers;

inline sim::ServerSpec WalkSpec() {
    sim::ServerSpec spec;
    spec.name = "WALK";
    spec.microsoftName = "WALK";
    spec.version = 4103;
    spec.maxVolumes = 256;
    for (int i = 0; i < kVolumes; ++i) {
        sim::Volume v;
        v.number = static_cast<std::uint16_t>(i);
        v.name = i == 0 ? "SYS" : "VOL" + std::to_string(i);
        v.deviceType = i == 0 ? 1 : 2;
        spec.volumes.push_back(v);
    }
    for (int i = 0; i < kUsers; ++i) {
        sim::DbObject user;
        user.id = 0x01000000u + static_cast<std::uint32_t>(i);
        // The server would add a SUPERVISOR of its own; this one is among the 300.
        user.name = i == 0 ? "SUPERVISOR" : "USER" + std::to_string(i);
        user.type = sim::kObjectUser;
        sim::Property home;
        std::string path = "SYS:HOME\\" + user.name;
        home.value.assign(path.begin(), path.end());
        home.value.resize(128, 0);
        user.properties["HOMEDIRPATH"] = home;
        spec.objects.push_back(user);
    }
    return spec;
}

// The walk itself; returns false when it did not see the whole server.
inline bool Walk(std::int16_t index) {
    int volumes = 0;
    std::int16_t first = 0;
    for (int pages = 0; pages < 1000; ++pages) {
        VolumeListPage page;
        NetMgtGetVolumesInfo(index, first, page);
        for (const auto& v : page.Volumes) volumes += IsEmptySlot(v) ? 0 : 1;
        first = page.MoreFlag;
        if (first <= 0) break;
    }
    NetMgt_GetUserList(index);
    return volumes == kVolumes && UserCount == kUsers && UserList[kUsers].HomeDirectory.rfind("SYS:HOME\\USER", 0) == 0;
}

inline void PrepareTable() {
    ResetServerTableForTests();
    NetMgt_Init_ServerStructureElement(1, "WALK", kProtocolSmb, true);
    ServerCount = 1;
    UserListReadsHomeDirectories = true;
}

// The same server as a scenario file for the daemon.
inline std::string WalkScenarioJson() {
    std::string j = R"({"servers": [{"name": "WALK", "ethernet": "00A0C9880001", "maxVolumes": 256, "volumes": [)";
    for (int i = 1; i <= kVolumes; ++i) {
        if (i > 1) j += ",";
        j += R"({"number": )" + std::to_string(i) + R"(, "name": ")" + (i == 1 ? std::string("SYS") : "VOL" + std::to_string(i)) +
             R"(", "type": ")" + (i == 1 ? "DOS" : "CD-ROM") + R"("})";
    }
    j += R"(], "users": [)";
    for (int i = 0; i < kUsers; ++i) {
        std::string name = i == 0 ? "SUPERVISOR" : "USER" + std::to_string(i);
        if (i > 0) j += ",";
        j += R"({"name": ")" + name + R"(", "homeDirectory": "SYS:HOME\\)" + name + R"(")" +
             (i == 0 ? R"(, "password": "WALK-BENCH")" : "") + "}";
    }
    return j + "]}]}";
}

}  // namespace nimbrel::bench_walk
