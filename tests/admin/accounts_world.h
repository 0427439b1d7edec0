// A simulated server ALPHA in process with users, groups and volumes, its
// protocol file open as the administrator's selected server, and every
// instruction it receives noted by a RequestLog. No test framework here:
// the GoogleTest fixtures and the QtTest window tests share it.
#pragma once

#include <memory>
#include <string>

#include "netmgt/objects_names.h"
#include "server/engine/engine.h"
#include "tests/admin/request_log.h"
#include "tests/common/temp_dir.h"
#include "tests/netmgt/engine_channel.h"

namespace nimbrel::testing {

// ALPHA: volumes SYS (DOS), CDROM1 (CD-ROM), VIRT (virtual), SLAVE1 (a
// slave drive); users SUPERVISOR, ADMIN (supervisor-equivalent), JOE (full
// name "Joe Bloggs", in STAFF), ANN, JO; groups STAFF ("All staff"), SALES.
sim::ServerSpec AccountsSpec();

class AccountsWorld {
public:
    // Made and logged in as SUPERVISOR; the log starts empty.
    void Start();
    void Stop();
    // Opens the protocol file again as another user; the log starts empty.
    // False when the file could not be opened.
    bool LoginAs(const std::string& user);
    ObjectId Id(const std::string& name, std::int16_t type);
    // Teaches the log the IDs of every user and group.
    void LearnNames();

    std::unique_ptr<TempDir> dir;
    sim::ManualClock clock;
    std::unique_ptr<sim::ServerEngine> engine;
    std::unique_ptr<EngineChannel> channel;
    std::unique_ptr<RequestLog> log;
};

}  // namespace nimbrel::testing
