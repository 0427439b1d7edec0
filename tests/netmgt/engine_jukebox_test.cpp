// The jukebox requests end to end against a simulated server in process.
#include <gtest/gtest.h>

#include "common/helpers.h"
#include "common/trace.h"
#include "netmgt/jukebox_discs.h"
#include "netmgt/jukebox_info.h"
#include "netmgt/jukebox_scan.h"
#include "netmgt/jukebox_swaptest.h"
#include "netmgt/server_table.h"
#include "server/engine/engine.h"
#include "tests/netmgt/engine_channel.h"

namespace nimbrel::testing {
namespace {

// One changer: two drives, six shelves; discs on 1, 2 and 4; shelf 5 fails its scan.
sim::ServerSpec ChangerSpec() {
    // Every later expectation of the test derives from this setup, so a change here moves the
    // numbers checked below.
    sim::ServerSpec spec;
    spec.name = "ALPHA";
    spec.version = 4103;
    sim::Volume sys;
    sys.number = 0;
    sys.name = "SYS";
    spec.volumes.push_back(sys);
    sim::Jukebox jb;
    jb.identificationA = "600X";
    jb.identificationB = "CHANGER";
    jb.changerKind = 0x80000001u;
    jb.changerAddress = {1, 6, 0};
    jb.drives = {{1, 4, 0, 0}, {1, 5, 0, 0}};
    jb.shelves.resize(6);
    // Shelf numbers start at 1 and the vector at 0, so shelf 4 sits at index 3 and holds "DISC4".
    for (int shelf : {1, 2, 4}) {
        jb.shelves[static_cast<std::size_t>(shelf - 1)].hasDisc = true;
        jb.shelves[static_cast<std::size_t>(shelf - 1)].discName = "DISC" + std::to_string(shelf);
    }
    // Index 4 is shelf 5. The 7 comes back unchanged as that shelf's status byte after the scan.
    jb.shelves[4].scanError = 7;
    spec.jukeboxes.push_back(jb);
    // Six shelves at 1000 ms each need the 6000 ms the test advances the clock by.
    spec.scanShelfMs = 1000;
    spec.swapStepMs = 2000;
    return spec;
}

class EngineJukebox : public ::testing::Test {
protected:
    // The engine must exist before the channel can refer to it, and the table entry must stand
    // before the protocol is enabled on it.
    void SetUp() override {
        ResetTraceForTests();
        ResetServerTableForTests();
        engine = std::make_unique<sim::ServerEngine>(ChangerSpec(), clock);
        channel.AddServer(*engine);
        NetMgt_Init_ServerStructureElement(1, "ALPHA", kProtocolNcp, true);
        ServerCount = 1;
        ASSERT_EQ(NetMgt_ServerProtocolEnable(server), 0);
    }
    // The protocol is disabled while the table entry still exists; the reset afterwards clears
    // that entry.
    void TearDown() override {
        NetMgt_ServerProtocolDisable(server);
        ResetServerTableForTests();
        EXPECT_TRUE(TraceStack().empty());
    }

    // Members are destroyed in reverse order: the channel closes its sessions first, while the
    // engine and its clock are still alive.
    sim::ManualClock clock;
    std::unique_ptr<sim::ServerEngine> engine;
    EngineChannel channel;
    std::int16_t server = 1;
};

TEST_F(EngineJukebox, CountRecordDrivesShelvesScanAndSwapTest) {
    ASSERT_EQ(NetMgtGetNumOfJukeboxes(server), 1);
    JukeboxRecord j;
    ASSERT_EQ(NetMgtGetJukeboxInfo(server, 1, j), 0);
    EXPECT_EQ(j.SerialCheck, -1);
    EXPECT_EQ(TextBeforeZero(j.IdentificationB) + "-" + TextBeforeZero(j.IdentificationA), "CHANGER-600X");
    EXPECT_EQ(j.DriveCount, 2);
    EXPECT_EQ(j.ShelfCount, 6);
    // The cast comes before the shift, because a signed shift would drag the top bit along and
    // give 0xFFFFFF80.
    EXPECT_EQ(static_cast<std::uint32_t>(j.ChangerKind) >> 24, 0x80u);
    EXPECT_EQ(j.DriveTableB[0], 4);
    EXPECT_EQ(j.DriveTableB[1], 5);
    EXPECT_EQ(j.ChangerAddress[1], 6);

    // A disc from shelf 2 into drive 1 and back; a second load of the drive is refused.
    EXPECT_EQ(NetMgtJBMountDiscFromShelf(server, 1, 2, 1), 0);
    EXPECT_NE(NetMgtJBMountDiscFromShelf(server, 1, 4, 1), 0);
    EXPECT_EQ(NetMgtJBDismountDiscToShelf(server, 1, 1), 0);
    // Drive 1 was emptied by the call above, so there is nothing left to put back.
    EXPECT_NE(NetMgtJBDismountDiscToShelf(server, 1, 1), 0);

    // The scan walks one shelf a second; unscanned shelves read 255.
    ASSERT_EQ(NetMgtScanShelves(server, 1, 1, 6), 0);
    ShelfStatusBytes shelves{};
    EXPECT_EQ(NetMgtGetCurrentScanStatus(server, 1, 1, 6, shelves), 0);
    EXPECT_EQ(shelves[0], 255);
    clock.Advance(6000);
    EXPECT_EQ(NetMgtGetCurrentScanStatus(server, 1, 1, 6, shelves), 0);
    // Shelves 1, 2 and 4 hold discs and read 0, the empty shelves 3 and 6 read 4, and shelf 5
    // reads its scan error 7.
    EXPECT_EQ(std::vector<int>(shelves.begin(), shelves.begin() + 6), (std::vector<int>{0, 0, 4, 0, 7, 4}));

    std::string path;
    ASSERT_EQ(NetMgtTestJBStart(server, 1, path), 0);
    EXPECT_EQ(path, "SYS\\JBTEST\\JB1.LOG");
    std::int32_t position = 0;
    std::int32_t cycles = 0;
    // Two swap steps of 2000 ms, which the status reports as 2.
    clock.Advance(4000);
    EXPECT_EQ(NetMgtTestJBGetStatus(server, 1, position, cycles), 0);
    EXPECT_GT(position, 1);
    EXPECT_EQ(cycles, 2);
    EXPECT_EQ(NetMgtTestJBStop(server, 1), 0);
    // The first stop ended the test, so a second one is refused.
    EXPECT_NE(NetMgtTestJBStop(server, 1), 0);
}

}  // namespace
}  // namespace nimbrel::testing
