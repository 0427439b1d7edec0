// The metrics page built from snapshots: what a down server shows, the
// names of old servers, shelves and copies sorted into their series, and a
// page the Prometheus tools accept.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <prometheus/text_serializer.h>

#include "exporter/metrics.h"
#include "exporter/shelves.h"
#include "tests/common/temp_dir.h"

namespace nimbrel::exporter {
namespace {

// Turns hand-made ServerSnapshot values into the text page and checks its lines, with no server
// involved. BuildFamilies makes the metric families, the Prometheus serializer writes them out,
// and Has looks for whole lines in the result. Aurora supplies a filled snapshot that several
// tests share, once with up turned off. CountShelves is tested through that snapshot and also by
// itself.
std::string Page(const std::vector<ServerSnapshot>& servers) {
    std::ostringstream out;
    prometheus::TextSerializer().Serialize(out, BuildFamilies(servers));
    return out.str();
}

// Both line ends are part of the search, so a line ending in 4 doesn't match one ending in 45. The
// serializer opens the page with a comment line, so even the first sample has a line end before
// it.
bool Has(const std::string& page, const std::string& line) {
    return page.find("\n" + line + "\n") != std::string::npos;
}

// The values here and the lines expected in SeriesFollowTheSnapshot belong together: changing one
// means changing the other.
ServerSnapshot Aurora() {
    ServerSnapshot s;
    s.name = "AURORA";
    // up says whether the server answers now, everUp whether it was ever read. The test of down
    // servers clears up alone, and the values stay on the page.
    s.up = s.everUp = true;
    s.info.Version = 4100;
    s.info.Protocols = 3;
    s.info.NetWareName = "AURORA_NW";
    s.info.MicrosoftName = "AURORA";
    s.info.ConnectedUsers = 45;
    s.info.MaxUsers = 50;
    // Milliseconds: the page must show 90.5 seconds.
    s.info.UpTime = 90500;
    // Read as unsigned, -2 is 4294967296 - 2 = 4294967294, the value expected on the page.
    s.info.CacheReads = -2;  // a 32-bit counter past 2^31 on the wire
    s.volumes.push_back({.name = "SYS", .number = 1, .type = "DOS", .users = 3});
    // Progress is held in percent and shown as a ratio: 40 becomes 0.4.
    s.volumes.push_back({.name = "REFLIB", .number = 4, .type = "CD-ROM", .users = 1, .copying = true, .copyProgress = 40});
    // Progress -1 without a running copy marks a failed one, so ATLAS shows failed 1. ATLAS2
    // leaves the field at its default and must get no Mirrorplex series.
    s.volumes.push_back({.name = "ATLAS", .number = 7, .type = "CD-ROM", .users = 0, .copyProgress = -1});
    s.volumes.push_back({.name = "ATLAS2", .number = 8, .type = "CD-ROM", .users = 0});
    s.volumes.push_back({.name = "GONE", .mounted = false});
    // A Mirrorplex drive past 32 bits: 4000000 clusters of 4 KB, half free.
    s.mirror = {.present = true, .letter = 'E', .totalBytes = 16384000000u, .freeBytes = 8192000000u};
    JukeboxState jb;
    jb.number = 1;
    jb.model = "KESTREL-DC-600";
    jb.shelves = 4;
    jb.drives = 2;
    jb.record.DriveCount = 2;
    // The page numbers drives from 0, so the second entry, 7, is the scsi_id expected for drive 1.
    jb.record.DriveTableB = {6, 7};
    jb.errorCode = 7;
    jb.shelvesRead = true;
    // These are shelves 1 to 4, as the 1 passed to CountShelves is the number of the first. 33 is
    // none of the named states, so shelf 2 counts as an error and gets its own series with that
    // code.
    const std::uint8_t shelves[] = {kShelfDisc, 33, kShelfInDrive, kShelfNotScanned};
    CountShelves(shelves, 1, jb.counts, jb.shelfErrors);
    s.jukeboxes.push_back(jb);
    return s;
}

TEST(ExporterMetrics, SeriesFollowTheSnapshot) {
    std::string page = Page({Aurora()});
    for (const char* line : {
             R"(nimbrel_up{server="AURORA"} 1)",
             R"(nimbrel_connections{server="AURORA"} 45)",
             R"(nimbrel_connections_max{server="AURORA"} 50)",
             R"(nimbrel_uptime_seconds{server="AURORA"} 90.5)",
             R"(nimbrel_cache_reads_total{server="AURORA"} 4294967294)",
             R"(nimbrel_volume_users{server="AURORA",volume="SYS"} 3)",
             R"(nimbrel_volume_mounted{server="AURORA",volume="GONE"} 0)",
             R"(nimbrel_mirrorplex_copying{server="AURORA",volume="REFLIB"} 1)",
             R"(nimbrel_mirrorplex_progress_ratio{server="AURORA",volume="REFLIB"} 0.4)",
             R"(nimbrel_mirrorplex_failed{server="AURORA",volume="REFLIB"} 0)",
             R"(nimbrel_mirrorplex_failed{server="AURORA",volume="ATLAS"} 1)",
             R"(nimbrel_mirrorplex_drive_size_bytes{server="AURORA",drive="E"} 16384000000)",
             R"(nimbrel_mirrorplex_drive_free_bytes{server="AURORA",drive="E"} 8192000000)",
             R"(nimbrel_jukebox_error_code{server="AURORA",jukebox="1"} 7)",
             R"(nimbrel_jukebox_shelf_states{server="AURORA",jukebox="1",state="disc"} 1)",
             R"(nimbrel_jukebox_shelf_states{server="AURORA",jukebox="1",state="error"} 1)",
             R"(nimbrel_jukebox_shelf_states{server="AURORA",jukebox="1",state="in_drive"} 1)",
             R"(nimbrel_jukebox_scan_running{server="AURORA",jukebox="1"} 1)",
             R"(nimbrel_jukebox_shelf_error_code{server="AURORA",jukebox="1",shelf="2"} 33)",
             R"(nimbrel_jukebox_drive_info{server="AURORA",jukebox="1",drive="1",board="0",scsi_id="7",lun="0"} 1)",
         })
        EXPECT_TRUE(Has(page, line)) << line;
    // Volumes never copied (hard disks, or CDs without a copy) have no Mirrorplex series.
    EXPECT_EQ(page.find(R"(nimbrel_mirrorplex_copying{server="AURORA",volume="SYS"})"), std::string::npos);
    EXPECT_EQ(page.find(R"(nimbrel_mirrorplex_copying{server="AURORA",volume="ATLAS2"})"), std::string::npos);
    // A volume that is gone has no other series left behind.
    EXPECT_EQ(page.find(R"(nimbrel_volume_users{server="AURORA",volume="GONE"})"), std::string::npos);
}

TEST(ExporterMetrics, ServerNeverReadShowsOnlyThatItIsDown) {
    ServerSnapshot down;
    down.name = "BOREAS";
    down.pollErrors = 2;
    ServerSnapshot wasUp = Aurora();
    wasUp.up = false;  // down now, read before: its last values stay with up 0
    // Both kinds of down server share a page: BOREAS was never read and has no readings to show,
    // while AURORA keeps its last ones.
    std::string page = Page({down, wasUp});
    EXPECT_TRUE(Has(page, R"(nimbrel_up{server="BOREAS"} 0)"));
    EXPECT_TRUE(Has(page, R"(nimbrel_poll_errors_total{server="BOREAS"} 2)"));
    // The series must be absent, not 0, or a server never read would look like one with no users.
    EXPECT_EQ(page.find(R"(nimbrel_connections{server="BOREAS"})"), std::string::npos);
    EXPECT_TRUE(Has(page, R"(nimbrel_up{server="AURORA"} 0)"));
}

TEST(ExporterMetrics, NamesOfServersBefore410ComeFromTheServerName) {
    struct Case {
        std::int16_t version, protocols;
        std::string netware, microsoft;
    } cases[] = {
        {4000, 2, "", "OLDONE"},
        {4000, 3, "OLDONE", "OLDONE"},
        {4100, 1, "NEW_NW", ""},
    };
    // Versions count in thousandths, so 4000 is 4.00 and 4100 is 4.10. Protocols is a bit set: 1
    // for NetWare, 2 for Microsoft, 3 for both. A name is shown only if its bit is set: version
    // 4000 with protocols 2 gives an empty NetWare name and OLDONE as the Microsoft name, while
    // 4100 with 1 gives NEW_NW and an empty Microsoft name.
    for (const auto& c : cases) {
        ServerSnapshot s;
        s.name = "X";
        s.up = s.everUp = true;
        // The three names differ, so the page reveals which field each label was taken from.
        s.info.Name = "OLDONE";
        s.info.NetWareName = "NEW_NW";
        s.info.MicrosoftName = "NEW_MS";
        s.info.Version = c.version;
        s.info.Protocols = c.protocols;
        std::string page = Page({s});
        EXPECT_NE(page.find("netware_name=\"" + c.netware + "\",microsoft_name=\"" + c.microsoft + "\""),
                  std::string::npos)
            << c.version << " " << c.protocols << "\n" << page.substr(0, 2000);
    }
}

TEST(ExporterMetrics, ShelfBytesAreSortedByState) {
    const std::uint8_t bytes[] = {0, 4, 4, 10, 255, 33, 2, 255};
    ShelfCounts c;
    std::vector<ShelfError> errors;
    // 161 is the number of the first shelf, so the byte at index 5 belongs to shelf 161 + 5 = 166
    // and the next one to 167.
    CountShelves(bytes, 161, c, errors);
    EXPECT_EQ(c.disc, 1);
    EXPECT_EQ(c.empty, 2);
    EXPECT_EQ(c.inDrive, 1);
    EXPECT_EQ(c.unscanned, 2);
    // The five counts add up to eight, the number of bytes, so each byte lands in exactly one
    // state.
    EXPECT_EQ(c.error, 2);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].shelf, 166);
    EXPECT_EQ(errors[0].code, 33);
    EXPECT_EQ(errors[1].shelf, 167);
    EXPECT_EQ(errors[1].code, 2);
}

TEST(ExporterMetrics, PageAndAlertRulesPassPromtool) {
    if (std::system("command -v promtool >/dev/null 2>&1") != 0) GTEST_SKIP() << "promtool is not installed";
    testing::TempDir dir;
    ServerSnapshot down;
    down.name = "BOREAS";
    // A full server and one never read stand on the same page, so promtool also sees families in
    // which only one of them has a series.
    dir.Write("page.txt", Page({Aurora(), down}));
    std::string check = "promtool check metrics < " + dir.File("page.txt") + " > " + dir.File("out.txt") + " 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0) << dir.Read("out.txt");
    std::string rules = std::string("promtool check rules ") + NIMBREL_EXPORTER_ALERTS + " > " + dir.File("rules.txt") + " 2>&1";
    EXPECT_EQ(std::system(rules.c_str()), 0) << dir.Read("rules.txt");
}

}  // namespace
}  // namespace nimbrel::exporter
