// nimbrel-server with its shares behind real smbd processes on 127.0.0.1
// (the default scenario; SUPERVISOR and MARY let in with their scenario
// passwords), started for one test and always stopped, pass or fail.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/common/temp_dir.h"
#include "tests/network/system_daemon.h"

namespace nimbrel::testing {

constexpr const char* kSupervisorPassword = "NIMBREL";
constexpr const char* kMaryPassword = "MARY";

// Why smbd cannot be run here (no FUSE, not root, no Samba), or empty.
std::string SmbUnavailableReason();

class SmbServer {
public:
    // extraArgs: further daemon options (a scenario, the datagram port ...).
    explicit SmbServer(const std::vector<std::string>& extraArgs = {});
    bool Running() const { return daemon_ && daemon_->Running() && !Endpoint("AURORA").empty(); }
    Daemon& Simulator() { return *daemon_; }
    const TempDir& Folder() const { return dir_; }
    // "127.0.0.1:PORT" of the server's smbd; empty when it has none.
    std::string Endpoint(const std::string& server) const;
    // The SmbServers setting naming every server's smbd.
    std::string ServersSetting() const;
    // The smbd of one server and all its session processes die at once.
    void KillSmbd(const std::string& server);
    bool StartSmbd(const std::string& server);
    // The simulator's connections to the server: "number=N user=U ..." lines.
    std::string Sessions(const std::string& server) const;

private:
    TempDir dir_;
    std::unique_ptr<Daemon> daemon_;
};

// The fixture of the smb tests: one SmbServer for all cases of a program,
// skipped with the reason where smbd cannot run; a killed AURORA smbd is
// started again after each case.
class SmbServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (SmbUnavailableReason().empty()) server = new SmbServer();
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        if (std::string why = SmbUnavailableReason(); !why.empty()) GTEST_SKIP() << why;
        ASSERT_TRUE(server->Running()) << server->Folder().Read("daemon.log");
    }
    void TearDown() override {
        if (server && server->Endpoint("AURORA").empty()) server->StartSmbd("AURORA");
    }

    static inline SmbServer* server = nullptr;
};

}  // namespace nimbrel::testing
