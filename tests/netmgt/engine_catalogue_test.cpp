// The server, connection, volume and Mirrorplex requests end to end against a
// simulated server in process.
#include <gtest/gtest.h>

#include <cerrno>
#include <set>

#include "common/error.h"
#include "common/helpers.h"
#include "common/trace.h"
#include "netmgt/channel.h"
#include "netmgt/connection_requests.h"
#include "netmgt/mirror_requests.h"
#include "netmgt/server_requests.h"
#include "netmgt/server_table.h"
#include "netmgt/volume_requests.h"
#include "server/engine/engine.h"
#include "tests/netmgt/engine_channel.h"

namespace nimbrel::testing {
namespace {

// Describes the server whose figures the tests below count on: volume SYS as number 0 plus the CDs
// from 1 up, so 20 CDs make 21 volumes. Version 4103 is high enough for the second server
// information read, which brings the domain and the other names.
sim::ServerSpec AlphaSpec(int cdVolumes) {
    sim::ServerSpec spec;
    spec.name = "ALPHA";
    spec.netWareName = "ALPHA_NW";
    spec.microsoftName = "ALPHA";
    spec.domain = "WORKGROUP";
    spec.version = 4103;
    spec.maxUsers = 20;
    sim::Volume sys;
    sys.number = 0;
    sys.name = "SYS";
    sys.deviceType = 1;
    spec.volumes.push_back(sys);
    for (int i = 1; i <= cdVolumes; ++i) {
        sim::Volume v;
        v.number = static_cast<std::uint16_t>(i);
        v.name = "CD" + std::to_string(i);
        v.deviceType = 2;
        v.unit = static_cast<std::uint16_t>(i);
        spec.volumes.push_back(v);
    }
    sim::Session guest;
    guest.connectionNumber = 7;
    guest.userName = "GUEST";
    guest.networkAddress = "127.0.0.44";
    // The guest on connection 7 uses volume 2, which is what the volume-user and volume-by-user
    // requests have to find.
    guest.volumesInUse = {2};
    spec.sessions.push_back(guest);
    sim::MirrorDrive d;
    d.letter = 'E';
    d.freeClusters = 250000;
    d.totalClusters = 1000000;
    spec.mirrorDrives.push_back(d);
    spec.mirrorLetter = 'E';
    return spec;
}

class EngineCatalogueTest : public ::testing::Test {
protected:
    // The order matters: the trace and the server table are shared between tests and are cleared
    // first, and the engine must be known to the channel and slot 1 filled in before enabling
    // opens the protocol file.
    void SetUp() override {
        ResetTraceForTests();
        ResetServerTableForTests();
        engine = std::make_unique<sim::ServerEngine>(AlphaSpec(20), clock);
        channel.AddServer(*engine);
        NetMgt_Init_ServerStructureElement(1, "ALPHA", kProtocolSmb, true);
        ServerCount = 1;
        ASSERT_EQ(NetMgt_ServerProtocolEnable(server), 0);
    }
    // The file is closed while the table still holds its handle; resetting the table first would
    // lose it.
    void TearDown() override {
        NetMgt_ServerProtocolDisable(server);
        ResetServerTableForTests();
    }
    // Follows MoreFlag from page to page until it is no longer positive. The limit of 100 keeps a
    // flag that never falls to 0 from hanging the test. Names go into a set, so a volume listed
    // twice counts once.
    std::set<std::string> WalkVolumeNames(int* pages = nullptr) {
        std::set<std::string> names;
        std::int16_t first = 0;
        int n = 0;
        do {
            VolumeListPage page;
            EXPECT_EQ(NetMgtGetVolumesInfo(server, first, page), 0);
            for (const auto& v : page.Volumes)
                if (!IsEmptySlot(v)) names.insert(VolumeNameText(v));
            first = page.MoreFlag;
        } while (first > 0 && ++n < 100);
        if (pages) *pages = n + 1;
        return names;
    }

    // Members are destroyed from last to first, so the channel goes before the engine, whose
    // sessions its destructor closes, and the engine before the clock it was built with.
    sim::ManualClock clock;
    std::unique_ptr<sim::ServerEngine> engine;
    EngineChannel channel;
    std::int16_t server = 1;
};

TEST_F(EngineCatalogueTest, ServerInformationAndCounters) {
    EXPECT_EQ(NetMgtGetServerInfo(server, ServerStructure[1].ProtocolHandle), -1);
    EXPECT_EQ(LastServerInformation.Name, "ALPHA");
    EXPECT_EQ(LastServerInformation.Version, 4103);
    EXPECT_EQ(LastServerInformation.Features, 1);
    EXPECT_EQ(LastServerInformation.NetWareName, "ALPHA_NW");
    EXPECT_EQ(LastServerInformation.Domain, "WORKGROUP");
    // The guest and the session that the channel opened for this test.
    EXPECT_EQ(LastServerInformation.ConnectedUsers, 2);
    EXPECT_EQ(LastServerInformation.MountedVolumes, 21);
    EXPECT_EQ(ServerStructure[1].ProtocolFlags, 3);
    EXPECT_EQ(NetMgtGetCurrentNumberOFVolumes(server), 21);

    // Compared before and after, as a rename must raise the event count while its starting value
    // is left open.
    std::int32_t before = NetMgtGetServerEventCount(server);
    std::string name = "renamed";
    std::string back;
    EXPECT_EQ(NetMgt_VolumeRenameAndCheck(server, 3, name, back), 0);
    EXPECT_GT(NetMgtGetServerEventCount(server), before);
}

TEST_F(EngineCatalogueTest, VolumeWalkRenameAndDismount) {
    int pages = 0;
    EXPECT_EQ(WalkVolumeNames(&pages).size(), 21u);
    // 21 volumes at eight to a page fill pages of 8, 8 and 5.
    EXPECT_EQ(pages, 3);

    VolumeRecord v;
    EXPECT_EQ(NetMgtGetVolumeInfo(server, 4, v), 0);
    EXPECT_EQ(VolumeNameText(v), "CD4");
    EXPECT_EQ(v.Unit, 4);
    EXPECT_EQ(NetMgt_GetVolumeName(server, 4), "CD4");
    EXPECT_FALSE(NetMgtGetVolumePath(server, 4).empty());

    // The name is changed in place: the colon is dropped, leaving "music", while the name read
    // back from the server is in capitals. A name with spaces gives 100 and the volume keeps its
    // old name.
    std::string name = "music:", back;
    EXPECT_EQ(NetMgt_VolumeRenameAndCheck(server, 4, name, back), 0);
    EXPECT_EQ(name, "music");
    EXPECT_EQ(back, "MUSIC");
    std::string bad = "no spaces allowed";
    EXPECT_EQ(NetMgt_VolumeRenameAndCheck(server, 4, bad, back), 100);
    EXPECT_EQ(back, "MUSIC");

    std::int16_t flag = -1;
    EXPECT_EQ(NetMgtDismountVolume(server, 5, 0, flag), 0);
    std::set<std::string> names = WalkVolumeNames();
    EXPECT_EQ(names.count("CD5"), 0u);
    EXPECT_EQ(names.count("MUSIC"), 1u);
    EXPECT_TRUE(TraceStack().empty());
}

TEST_F(EngineCatalogueTest, ConnectionsAndVolumeUsers) {
    EXPECT_EQ(NetMgtGetVolumeUsersNo(server, 2), 1);
    ConnectionRecord user;
    EXPECT_EQ(NetMgtGetVolumeUsersInfo(server, 2, 1, user), 0);
    EXPECT_EQ(TextBeforeZero(user.UserName), "GUEST");

    ConnectionRecord c;
    EXPECT_EQ(NetMgtGetConnectionInfo(server, 7, c), 0);
    EXPECT_EQ(c.ConnectionNumber, 7);
    EXPECT_EQ(c.ConnectionStatus, 2);
    EXPECT_EQ(c.NetworkAddress.substr(0, 10), "127.0.0.44");
    // Connection 19 has no session. The request still succeeds, and status 0 is what marks the
    // connection as free.
    EXPECT_EQ(NetMgtGetConnectionInfo(server, 19, c), 0);
    EXPECT_EQ(c.ConnectionStatus, 0);

    VolumeRecord v;
    std::int32_t guest = 7;
    EXPECT_GE(NetMgtGetVolumeListByUser(server, guest, v), 0);
    EXPECT_EQ(VolumeNameText(v), "CD2");

    std::int16_t conn = 7;
    EXPECT_EQ(NetMgtSendMessage(server, conn, "Server going down"), 0);
    ASSERT_EQ(engine->Messages(7).size(), 1u);
    EXPECT_EQ(engine->Messages(7)[0], "Server going down");
    // Disconnecting comes last because it removes the session that the checks above depend on.
    EXPECT_EQ(NetMgtDisconnectConnID(server, conn), 0);
    EXPECT_FALSE(engine->FindSession(7).has_value());
}

TEST_F(EngineCatalogueTest, MirrorplexCopyAndDrive) {
    std::int32_t drive = 0;
    std::uint8_t letter = 0;
    ByteCount total = 0, free = 0;
    EXPECT_EQ(NetMgtGetMirrorDrivesLetter(server, drive, letter, total, free), 0);
    EXPECT_EQ(letter, 'E');
    EXPECT_EQ(NetMgtSetMirrorDriveLetter(server, 'E'), 0);
    EXPECT_NE(NetMgtSetMirrorDriveLetter(server, 'Q'), 0);

    EXPECT_EQ(NetMgtMirrorVolume(server, 6, kMirrorStart), 0);
    // The engine runs on the manual clock, so the copy advances only when the test moves it.
    // Progress is above 0 while copying and negative once cancelled, so the sign tells the two
    // apart.
    clock.Advance(20000);
    VolumeRecord v;
    NetMgtGetVolumeInfo(server, 6, v);
    EXPECT_GT(v.CopyProgress, 0);
    EXPECT_EQ(NetMgtMirrorVolume(server, 6, kMirrorCancel), 0);
    NetMgtGetVolumeInfo(server, 6, v);
    EXPECT_LT(v.CopyProgress, 0);
}

// The engine's negative result travels through the channel as EIO and becomes the number of the
// raised error; the entry left on the trace stack names the request that failed.
TEST_F(EngineCatalogueTest, VanishedServerRaisesTheChannelError) {
    sim::Faults faults;
    faults.vanished = true;
    engine->SetFaults(faults);
    try {
        NetMgtGetVolumeUsersNo(server, 2);
        FAIL();
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.Number(), EIO);
    }
    ASSERT_EQ(TraceStack().size(), 1u);
    EXPECT_EQ(TraceStack()[0], "NetWFunc / NetMgtGetVolumeUsersNo");
    // The file still closes and the handle is forgotten.
    NetMgt_ServerProtocolDisable(server);
    EXPECT_EQ(ServerStructure[1].ProtocolHandle, 0);
    // With the handle back at 0 the request returns -1 and raises nothing, unlike the failure on
    // an open handle above.
    EXPECT_EQ(NetMgtGetVolumeUsersNo(server, 2), -1);
}

}  // namespace
}  // namespace nimbrel::testing
