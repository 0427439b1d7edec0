// The trustee grid's module against a simulated server: which volumes are
// listed, which options offered and chosen, and that OK writes exactly the
// rows whose choice differs from the rights read.
#include <gtest/gtest.h>

#include "admin/core/global.h"
#include "admin/core/trustee.h"
#include "netmgt/objects_accounts.h"
#include "netmgt/objects_trustees.h"
#include "tests/admin/accounts_fixture.h"
#include "tests/admin/vector_grid.h"

namespace nimbrel::testing {
namespace {

using namespace nimbrel::admin;
using Lines = std::vector<std::string>;

TEST(TrusteeRights, AllowedByVolumeType) {
    EXPECT_EQ(AllowedRightsForType(0), 0);
    EXPECT_EQ(AllowedRightsForType(1), 255);
    EXPECT_EQ(AllowedRightsForType(4), 255);
    for (std::int16_t type : {2, 8, 16, 18, 20, 22, 32}) EXPECT_EQ(AllowedRightsForType(type), 69) << type;
}

class TrusteeGridTest : public AccountsTest {
protected:
    void SetUp() override {
        AccountsTest::SetUp();
        joe = Id("JOE", kObjectTypeUser);
        NetMgtAddTrusteeToObject(1, joe, "SYS\\", 3);        // read and write
        NetMgtAddTrusteeToObject(1, joe, "CDROM1\\", 255);   // more than a CD-ROM allows
        log->Clear();
    }
    std::int16_t Rights(const std::string& path) {
        std::int16_t rights = 0;
        NetMgtGetObjectEffectiveRights(1, joe, path, rights);
        return rights;
    }
    ObjectId joe = 0;
    VectorGrid grid;
};

TEST_F(TrusteeGridTest, FillsMasterVolumesWithOfferedAndChosenMarks) {
    SetGridData(1, kObjectTypeUser, "JOE", grid);
    // The slave drive is left out; a CD-ROM offers no Read Write; read and
    // write on SYS shows Read Write; 255 on the CD-ROM shows Read Only.
    EXPECT_EQ(grid.Text(), (Lines{"SYS\\ ooX", "CDROM1\\ oX.", "VIRT\\ Xoo"}));
    EXPECT_EQ(log->Lines(), (Lines{"GetObjectID JOE user", "VolumePage 0", "EffectiveRights JOE SYS\\",
                                   "EffectiveRights JOE CDROM1\\", "EffectiveRights JOE VIRT\\"}));
    EXPECT_EQ(TrusteeChanged, 0);
}

TEST_F(TrusteeGridTest, WithoutAClickOkSendsNothing) {
    SetGridData(1, kObjectTypeUser, "JOE", grid);
    log->Clear();
    TrusteeGridClick(grid, 2, 3);  // not offered on a CD-ROM
    TrusteeGridClick(grid, 0, 1);  // heading
    TrusteeGridClick(grid, 1, 0);  // volume column
    EXPECT_EQ(TrusteeChanged, 0);
    EXPECT_EQ(grid.RowText(2), "CDROM1\\ oX.");
    GetGridData_SetRights(kObjectTypeUser, "JOE", grid);
    EXPECT_TRUE(log->Lines().empty());
}

TEST_F(TrusteeGridTest, ChangedRowsOnlyAreRemovedAndAddedAgain) {
    SetGridData(1, kObjectTypeUser, "JOE", grid);
    TrusteeGridClick(grid, 1, 1);  // SYS: No Access
    TrusteeGridClick(grid, 3, 2);  // VIRT: Read Only
    EXPECT_EQ(grid.Text(), (Lines{"SYS\\ Xoo", "CDROM1\\ oX.", "VIRT\\ oXo"}));
    EXPECT_EQ(TrusteeChanged, -1);
    log->Clear();
    GetGridData_SetRights(kObjectTypeUser, "JOE", grid);
    EXPECT_EQ(log->Lines(), (Lines{"GetObjectID JOE user", "DeleteTrustee JOE SYS\\", "AddTrustee JOE SYS\\ 0",
                                   "DeleteTrustee JOE VIRT\\", "AddTrustee JOE VIRT\\ 69"}));
    EXPECT_EQ(Rights("SYS\\"), 0);
    EXPECT_EQ(Rights("VIRT\\"), 69);
    EXPECT_EQ(Rights("CDROM1\\"), 255);  // its row was not written

    // Read again, the grid shows what was written.
    SetGridData(1, kObjectTypeUser, "JOE", grid);
    EXPECT_EQ(grid.Text(), (Lines{"SYS\\ Xoo", "CDROM1\\ oX.", "VIRT\\ oXo"}));
}

TEST_F(TrusteeGridTest, AnyClickRewritesEveryRowThatDiffers) {
    // Read and write (3) on a read-only volume reads as Read Only but differs from 69.
    NetMgtDeleteTrusteeFromObject(1, joe, "CDROM1\\");
    NetMgtAddTrusteeToObject(1, joe, "CDROM1\\", 3);
    SetGridData(1, kObjectTypeUser, "JOE", grid);
    TrusteeGridClick(grid, 1, 3);  // SYS: Read Write, as it was
    log->Clear();
    GetGridData_SetRights(kObjectTypeUser, "JOE", grid);
    EXPECT_EQ(log->Lines(), (Lines{"GetObjectID JOE user", "DeleteTrustee JOE SYS\\", "AddTrustee JOE SYS\\ 255",
                                   "DeleteTrustee JOE CDROM1\\", "AddTrustee JOE CDROM1\\ 69"}));
}

TEST_F(TrusteeGridTest, UnknownObjectGetsAnEmptyGridAndNoWrites) {
    SetGridData(1, kObjectTypeUser, "JOE", grid);
    SetGridData(1, kObjectTypeUser, "NOBODY", grid);
    EXPECT_EQ(grid.Rows(), 1);
    TrusteeChanged = -1;
    log->Clear();
    GetGridData_SetRights(kObjectTypeUser, "NOBODY", grid);
    EXPECT_EQ(log->Lines(), Lines{"GetObjectID NOBODY user"});
}

TEST_F(TrusteeGridTest, GroupRightsReachItsMembers) {
    SetGridData(1, kObjectTypeGroup, "SALES", grid);
    TrusteeGridClick(grid, 3, 3);  // SALES: Read Write on VIRT
    GetGridData_SetRights(kObjectTypeGroup, "SALES", grid);
    NetMgtAddUserToGroup(1, "ANN", "SALES");
    std::int16_t rights = 0;
    NetMgtGetObjectEffectiveRights(1, Id("ANN", kObjectTypeUser), "VIRT\\", rights);
    EXPECT_EQ(rights, 255);
}

}  // namespace
}  // namespace nimbrel::testing
