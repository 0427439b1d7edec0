// A volume's description: its kind from the record, its shape once, its
// words from the table given (nimbrel's English unless the console's bank).
#include <gtest/gtest.h>

#include <ostream>

#include "netmgt/volume_description.h"

namespace nimbrel {
namespace {

// One row feeds both checks: the record fields that vary, the kind they must give, and the text
// under the default and the replacement words.
struct DescriptionCase {
    const char* name;
    std::int16_t deviceType;
    std::int16_t flags;
    std::int16_t role;
    std::int16_t shelf;
    VolumeKind kind;
    const char* english;
    const char* reordered;  // with words that put the numbers elsewhere
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of
// DescriptionCase; without it a failure prints the struct's raw bytes.
void PrintTo(const DescriptionCase& c, std::ostream* out) { *out << c.name; }

class VolumeDescriptionTest : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(VolumeDescriptionTest, KindAndWords) {
    const DescriptionCase& c = GetParam();
    VolumeRecord v;
    v.DeviceType = c.deviceType;
    v.VolumeFlags = c.flags;
    v.DriveRole = c.role;
    v.Shelf = c.shelf;
    // Unit, master and jukebox differ, so a mixed-up number shows in the text. The jukebox index
    // counts from 0 and is printed plus one: 1 reads "Jukebox 2".
    v.Unit = 5;
    v.MasterUnit = 4;
    v.JukeboxIndex = 1;
    // |1 is the unit; |2 is the master unit for a slave but the jukebox number on a shelf, where
    // |3 is the shelf. So "<|3 of |2> |1 " gives "<12 of 2> 5 ", and the "(R)" follows from
    // outside the table.
    const VolumeWords reordered{"virtual", "copying", "held |1 ", "<|3 of |2> |1 ", "|1 master ", "|2 owns |1 ",
                                "VT", "OT"};
    EXPECT_EQ(KindOfVolume(v), c.kind);
    EXPECT_EQ(VolumeDescription(v, "C:\\DOS"), c.english);
    EXPECT_EQ(VolumeDescription(v, "C:\\DOS", reordered), c.reordered);
}

// Row names become test names, so keep them unique, using only letters, digits and underscores.
// Flags 0x61 contain held's 0x21, yet must give Copying.
INSTANTIATE_TEST_SUITE_P(
    Kinds, VolumeDescriptionTest,
    ::testing::Values(
        DescriptionCase{"dos", 1, 0, 1, 0, VolumeKind::Dos, "C:\\DOS", "C:\\DOS"},
        DescriptionCase{"virtual", 4, 0x40, 1, 3, VolumeKind::Virtual, "Virtual Volume", "virtual"},
        DescriptionCase{"copying", 2, 0x61, 1, 3, VolumeKind::Copying, "Mirrorplex Progress", "copying"},
        DescriptionCase{"held", 2, 0x21, 0, 3, VolumeKind::Held, "5: as Mirrorplex Volume (P)", "held 5 (P)"},
        DescriptionCase{"on_shelf", 22, 8, 0, 12, VolumeKind::OnShelf, "5: Jukebox 2 Shelf 12 (R)",
                        "<12 of 2> 5 (R)"},
        DescriptionCase{"master", 2, 0, 1, 0, VolumeKind::Master, "5: as Master ", "5 master "},
        DescriptionCase{"slave", 18, 2, 0, 0, VolumeKind::Slave, "5: as Slave To 4: (I)", "4 owns 5 (I)"},
        DescriptionCase{"unknown_flags", 2, 3, 1, 0, VolumeKind::Master, "5: as Master ", "5 master "}),
    [](const ::testing::TestParamInfo<DescriptionCase>& info) { return std::string(info.param.name); });

TEST(DeviceTypeText, WordsOnlyForTheTwoNamedTypes) {
    const VolumeWords words{"", "", "", "", "", "", "VT", "OT"};
    EXPECT_EQ(DeviceTypeText(4), "Virtual");
    EXPECT_EQ(DeviceTypeText(32), "OPTICAL");
    EXPECT_EQ(DeviceTypeText(4, words), "VT");
    EXPECT_EQ(DeviceTypeText(32, words), "OT");
    // WORM is not taken from the word table, and an unlisted type such as 7 gives an empty text.
    EXPECT_EQ(DeviceTypeText(22, words), "WORM");
    EXPECT_EQ(DeviceTypeText(7, words), "");
}

}  // namespace
}  // namespace nimbrel
