// A simulated server ALPHA in process with users, groups and volumes, its
// protocol file open as the selected server of the administrator, and every
// instruction it receives noted by a RequestLog.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "netmgt/objects_names.h"
#include "server/engine/engine.h"
#include "tests/admin/request_log.h"
#include "tests/common/temp_dir.h"
#include "tests/netmgt/engine_channel.h"
#include "tests/support/scripted_ui.h"

namespace nimbrel::testing {

// ALPHA: volumes SYS (DOS), CDROM1 (CD-ROM), VIRT (virtual), SLAVE1 (a
// slave drive); users SUPERVISOR, ADMIN (supervisor-equivalent), JOE (full
// name "Joe Bloggs", in STAFF), ANN, JO; groups STAFF, SALES.
sim::ServerSpec AccountsSpec();

class AccountsTest : public ::testing::Test {
protected:
    // Logs in as `user` (SUPERVISOR unless a test says otherwise before SetUp).
    void SetUp() override;
    void TearDown() override;
    // Opens the protocol file as another user (the previous one is closed).
    void LoginAs(const std::string& user);
    ObjectId Id(const std::string& name, std::int16_t type);
    // Teaches the log the IDs of every user and group.
    void LearnNames();

    TempDir dir;
    sim::ManualClock clock;
    std::unique_ptr<sim::ServerEngine> engine;
    std::unique_ptr<EngineChannel> channel;
    std::unique_ptr<RequestLog> log;
    ScriptedUi ui;
};

}  // namespace nimbrel::testing
