// The catalogue through a real FUSE mount of the simulated servers' shares:
// the file backend, the path resolver and the kernel between client and server.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

#include "common/error.h"
#include "common/texts.h"
#include "common/trace.h"
#include "netmgt/channel.h"
#include "netmgt/connection_requests.h"
#include "netmgt/server_requests.h"
#include "netmgt/server_table.h"
#include "netmgt/volume_requests.h"
#include "server/fuse/fuse_front.h"
#include "tests/common/temp_dir.h"
#include "tests/netmgt/system_share_backend.h"

namespace nimbrel::testing {
namespace {

const TextEntry kTexts[] = {
#include "netmgt/texts.inc"
};

// Thirteen volumes numbered from 0, so that number and name agree: 0 is SYS, 3 is DISC3, 12 is
// DISC12. The GUEST session on connection 9 uses volume 3, which the user count in the tests
// relies on.
sim::ServerSpec Spec() {
    sim::ServerSpec spec;
    spec.name = "ALPHA";
    spec.netWareName = "ALPHA_NW";
    spec.microsoftName = "ALPHA";
    spec.version = 4103;
    spec.maxUsers = 20;
    for (int i = 0; i <= 12; ++i) {
        sim::Volume v;
        v.number = static_cast<std::uint16_t>(i);
        v.name = i == 0 ? "SYS" : "DISC" + std::to_string(i);
        v.deviceType = i == 0 ? 1 : 2;
        spec.volumes.push_back(v);
    }
    sim::Session guest;
    guest.connectionNumber = 9;
    guest.userName = "GUEST";
    guest.volumesInUse = {3};
    spec.sessions.push_back(guest);
    return spec;
}

// Engine, share backend and FUSE front all run inside the test process. The client reaches them
// through the kernel, while a test can also set faults and read messages on the engine directly.
class SystemFuseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping here leaves front null, which TearDown takes as the sign that there is nothing
        // to undo.
        if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "/dev/fuse is not usable here";
        std::filesystem::create_directories(dir.Path() + "/shares");
        std::filesystem::create_directories(dir.Path() + "/state");
        ::setenv("NIMBREL_CONFIG_DIR", dir.Path().c_str(), 1);
        ::setenv("NIMBREL_SHARES_ROOT", (dir.Path() + "/shares").c_str(), 1);
        // Built from the inside out: the backend serves the engine and the front serves the
        // backend, so the mount comes last, when requests can be answered.
        engine = std::make_unique<sim::ServerEngine>(Spec(), clock);
        backend = std::make_unique<EngineShareBackend>(dir.Path() + "/state");
        backend->AddServer(*engine);
        front = std::make_unique<sim::FuseFront>(*backend);
        front->Mount(dir.Path() + "/shares");
        // Null selects the file backend; the client then opens the protocol file below
        // NIMBREL_SHARES_ROOT like any other file.
        SetChannelBackend(nullptr);
        ResetTraceForTests();
        ResetServerTableForTests();
        ClearTextTablesForTests();
        InstallTextTable(kTexts);
        NetMgt_Init_ServerStructureElement(1, "ALPHA", kProtocolSmb, true);
        ServerCount = 1;
    }
    void TearDown() override {
        if (!front) return;
        // Closes the protocol file first, because the quick detach below depends on no file being
        // open.
        NetMgt_ServerProtocolDisable(server);
        // Detached first: with no file open the kernel ends the connection at
        // once, so the front's workers stop without waiting for a last request.
        ::umount2((dir.Path() + "/shares").c_str(), MNT_DETACH);
        // Taken down in the reverse order of SetUp: the front was given a reference to the
        // backend, so it has to be gone before the backend is.
        front->Unmount();
        front.reset();
        backend.reset();
        ResetServerTableForTests();
        ::unsetenv("NIMBREL_SHARES_ROOT");
        ::unsetenv("NIMBREL_CONFIG_DIR");
    }

    TempDir dir;
    // Declared before engine, which is constructed with it; members are destroyed in reverse
    // order, so the clock outlives the engine.
    sim::ManualClock clock;
    std::unique_ptr<sim::ServerEngine> engine;
    std::unique_ptr<EngineShareBackend> backend;
    std::unique_ptr<sim::FuseFront> front;
    std::int16_t server = 1;
};

TEST_F(SystemFuseTest, CatalogueThroughTheMountedShare) {
    ASSERT_EQ(NetMgt_ServerProtocolEnable(server), 0);
    // Taken straight after Enable, so that the count covers the opening alone and none of the
    // requests below.
    std::uint64_t afterOpen = backend->ProtocolAccesses();
    EXPECT_EQ(afterOpen, 5u);  // the initialization reads, nothing from a cache

    EXPECT_EQ(NetMgtGetServerInfo(server, ServerStructure[1].ProtocolHandle), -1);
    EXPECT_EQ(LastServerInformation.Name, "ALPHA");
    EXPECT_EQ(LastServerInformation.NetWareName, "ALPHA_NW");

    std::set<std::string> names;
    std::int16_t first = 0;
    int pages = 0;
    // Each page names the start of the next in MoreFlag, and 0 ends the loop. As pages is raised
    // in the condition, at most ten pages are read even if the flag never clears.
    do {
        VolumeListPage page;
        NetMgtGetVolumesInfo(server, first, page);
        for (const auto& v : page.Volumes)
            if (!IsEmptySlot(v)) names.insert(VolumeNameText(v));
        first = page.MoreFlag;
    } while (first > 0 && ++pages < 10);
    EXPECT_EQ(names.size(), 13u);

    // The new name comes back through back as stored, in capitals.
    std::string name = "jazz", back;
    EXPECT_EQ(NetMgt_VolumeRenameAndCheck(server, 4, name, back), 0);
    EXPECT_EQ(back, "JAZZ");
    EXPECT_EQ(NetMgtGetVolumeUsersNo(server, 3), 1);

    std::int16_t guest = 9;
    EXPECT_EQ(NetMgtSendMessage(server, guest, "Hello over FUSE"), 0);
    // Stops the test if the count is wrong, since the next line indexes the first message. Both
    // look into the engine itself, so they show what arrived and not what the client believes it
    // sent.
    ASSERT_EQ(engine->Messages(9).size(), 1u);
    EXPECT_EQ(engine->Messages(9)[0], "Hello over FUSE");
    EXPECT_TRUE(TraceStack().empty());
}

TEST_F(SystemFuseTest, VanishedServerRaisesTheChannelErrorAndTheHandleIsForgotten) {
    ASSERT_EQ(NetMgt_ServerProtocolEnable(server), 0);
    // Set once the protocol is enabled, so the loss hits a session with an open handle rather than
    // the opening.
    sim::Faults faults;
    faults.vanished = true;
    engine->SetFaults(faults);
    try {
        NetMgtGetServerEventCount(server);
        // Reached if the request returns normally, which would mean that the lost server went
        // unnoticed.
        FAIL() << "no error raised";
    } catch (const RaisedError& e) {
        EXPECT_NE(e.Number(), 0);
        EXPECT_EQ(e.Source(), "Remote Management Protocol");
    }
    EXPECT_EQ(TraceStack().size(), 1u);
    // The handle has to drop to 0 although the server is gone; the second Enable below then really
    // tries to open the file again.
    NetMgt_ServerProtocolDisable(server);
    EXPECT_EQ(ServerStructure[1].ProtocolHandle, 0);
    // Gone from the shares root, it cannot be opened again.
    EXPECT_EQ(NetMgt_ServerProtocolEnable(server), 66);
}

TEST_F(SystemFuseTest, UnknownServerCannotBeOpened) {
    // The name is swapped after SetUp has registered ALPHA, so the mount is up but holds no folder
    // for this server. Enable answers 66, as for a vanished server, and leaves the handle at 0.
    ServerStructure[1].ServerName = "NOSUCH";
    EXPECT_EQ(NetMgt_ServerProtocolEnable(server), 66);
    EXPECT_EQ(ServerStructure[1].ProtocolHandle, 0);
}

}  // namespace
}  // namespace nimbrel::testing
