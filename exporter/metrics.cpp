/*
 * Turns server snapshots into the metric families that a scrape returns. BuildFamilies passes each
 * snapshot to AddServer, which adds samples to one Page shared by all servers, and the Page
 * gathers samples of the same name into one family. Nothing here contacts a server or changes a
 * snapshot. What a server shows depends on its state: poll figures come first for each one, and
 * the rest follows once a poll has worked.
 */
#include "exporter/metrics.h"

#include <functional>
#include <map>

#include "netmgt/version_number.h"

namespace nimbrel::exporter {

namespace {

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;
using Labels = std::vector<ClientMetric::Label>;

// Joins the names of the set bits with commas: 3 gives "netware,microsoft" and 17 gives
// "netware,web". Other bits are ignored, and with none of the three set the text is empty.
std::string Protocols(std::int16_t bits) {
    std::string text;
    for (auto [bit, name] : {std::pair{1, "netware"}, std::pair{2, "microsoft"}, std::pair{16, "web"}})
        if (bits & bit) text += (text.empty() ? "" : ",") + std::string(name);
    return text;
}

// Servers before 4.10 have one name for both networks.
std::string NetworkName(const ServerInformation& i, int bit, const std::string& named) {
    // A network the server does not run gets an empty label, whatever name the record holds.
    // Version 4100 stands for 4.10, so 4099 still takes the common name.
    if ((i.Protocols & bit) == 0) return "";
    return i.Version >= 4100 ? named : i.Name;
}

// Volumes a Mirrorplex copy can be made of: not hard-disk or virtual ones.
bool Copyable(const VolumeState& v) { return v.type != "DOS" && v.type != "Virtual"; }

// Families in the order they are first named; each keeps its samples.
class Page {
public:
    // The first call for a name fixes the type and help text of its family; those of later calls
    // are ignored, so calls with the same name must agree. The text format wants all samples of a
    // family together, though the servers are added one by one.
    void Add(const std::string& name, MetricType type, const std::string& help, Labels labels, double value) {
        // The current size is the index the new family will get. For a known name try_emplace
        // changes nothing and hands back the index stored earlier.
        auto [it, added] = index_.try_emplace(name, families_.size());
        if (added) families_.push_back(MetricFamily{name, help, type, {}});
        ClientMetric m;
        m.label = std::move(labels);
        // The value must go into the member that matches the family's type, since the serializer
        // reads that one.
        if (type == MetricType::Counter) m.counter.value = value;
        else m.gauge.value = value;
        families_[it->second].metric.push_back(std::move(m));
    }
    // Moves the families out while index_ keeps its entries, so nothing may be added to the page
    // afterwards.
    std::vector<MetricFamily> Take() { return std::move(families_); }

private:
    std::map<std::string, std::size_t> index_;
    std::vector<MetricFamily> families_;
};

constexpr auto G = MetricType::Gauge;
constexpr auto C = MetricType::Counter;

void AddServer(Page& p, const ServerSnapshot& s) {
    const Labels server{{"server", s.name}};
    // Puts the server label in front of the given ones. It works on a copy, so the labels of one
    // sample do not leak into the next.
    auto with = [&](Labels more) {
        Labels l = server;
        l.insert(l.end(), more.begin(), more.end());
        return l;
    };
    p.Add("nimbrel_up", G, "1 when the last poll of the server worked, 0 when it could not be reached or read.",
          server, s.up ? 1 : 0);
    p.Add("nimbrel_poll_duration_seconds", G, "How long the last poll of the server took.", server, s.pollSeconds);
    p.Add("nimbrel_poll_errors_total", C, "Polls of the server that failed since the exporter started.", server,
          static_cast<double>(s.pollErrors));
    p.Add("nimbrel_poll_transfers", G, "Protocol-file reads and writes the last poll of the server made.", server,
          s.pollTransfers);
    p.Add("nimbrel_last_poll_timestamp_seconds", G, "When the server was last polled (Unix time).", server,
          s.lastPollUnix);
    // Without a poll that ever worked there is nothing true to show.
    if (!s.everUp) return;
    // A server that worked once and is down now gets this far too: its last known values stay on
    // the page beside nimbrel_up 0.
    const ServerInformation& i = s.info;
    // The facts are in the labels, so a new version or address starts a new series instead of
    // changing a value.
    p.Add("nimbrel_server_info", G, "Version, networks and names of the server; the value is always 1.",
          with({{"version", VersionNumberText(i.Version)},
                {"protocols", Protocols(i.Protocols)},
                {"netware_name", NetworkName(i, 1, i.NetWareName)},
                {"microsoft_name", NetworkName(i, 2, i.MicrosoftName)},
                {"ip_address", i.TCPIPAddress}}),
          1);
    // Milliseconds to seconds: 90500 becomes 90.5. A negative time is shown as 0.
    p.Add("nimbrel_uptime_seconds", G, "Time since the server started.", server, i.UpTime < 0 ? 0 : i.UpTime / 1000.0);
    p.Add("nimbrel_connections", G, "Connections in use on the server.", server, i.ConnectedUsers);
    p.Add("nimbrel_connections_max", G, "Connections the server takes at most.", server, i.MaxUsers);
    p.Add("nimbrel_volumes_mounted", G, "Volumes mounted on the server.", server, i.MountedVolumes);
    p.Add("nimbrel_volumes_max", G, "Volumes the server mounts at most.", server, i.MaxVolumes);
    p.Add("nimbrel_cache_size_bytes", G, "Size of the server's CD-ROM cache.", server, i.CacheSize);
    // Read as unsigned, so a count that has passed the signed range does not show as negative: -1
    // becomes 4294967295. The hits and events below are treated alike.
    p.Add("nimbrel_cache_reads_total", C, "Reads through the server's CD-ROM cache since it started.", server,
          static_cast<std::uint32_t>(i.CacheReads));
    p.Add("nimbrel_cache_hits_total", C, "Reads the server's CD-ROM cache answered since it started.", server,
          static_cast<std::uint32_t>(i.CacheHits));
    p.Add("nimbrel_events_total", C, "The server's event counter: volume changes, copies, dialogs and reboots.",
          server, static_cast<std::uint32_t>(s.eventCounter));

    for (const VolumeState& v : s.volumes) {
        const Labels vol = with({{"volume", v.name}});
        p.Add("nimbrel_volume_mounted", G,
              "1 while the volume is mounted; 0 for a volume seen mounted since the exporter logged in and gone now.",
              vol, v.mounted ? 1 : 0);
        // A volume that is gone has just its name filled in, so its other fields would be defaults
        // and not readings.
        if (!v.mounted) continue;
        p.Add("nimbrel_volume_info", G, "Number and kind of a mounted volume; the value is always 1.",
              with({{"volume", v.name}, {"number", std::to_string(v.number)}, {"type", v.type}}), 1);
        // A negative number is no count of users, so the sample is left out rather than shown as
        // 0.
        if (v.users >= 0) p.Add("nimbrel_volume_users", G, "Connections using the volume.", vol, v.users);
        // Only volumes the Mirrorplex has to do with: a fleet's page stays small.
        if (!Copyable(v) || !(v.copying || v.held || v.copyProgress < 0)) continue;
        // Reached for a copyable volume that is copying, held or has negative progress. One with
        // progress 0 that is neither copying nor held gets no Mirrorplex samples.
        p.Add("nimbrel_mirrorplex_copying", G, "1 while the volume is being copied into the Mirrorplex.", vol,
              v.copying ? 1 : 0);
        p.Add("nimbrel_mirrorplex_held", G, "1 when the volume is held in the Mirrorplex.", vol, v.held ? 1 : 0);
        // Negative progress counts as a failure just when no copy is running; during a copy it is
        // shown as ratio 0 below.
        p.Add("nimbrel_mirrorplex_failed", G, "1 when the last Mirrorplex copy of the volume failed or was aborted.",
              vol, !v.copying && v.copyProgress < 0 ? 1 : 0);
        // Percent to ratio: 45 becomes 0.45. The series is there during a copy and ends with it.
        if (v.copying)
            p.Add("nimbrel_mirrorplex_progress_ratio", G, "Part of the running Mirrorplex copy done, 0 to 1.", vol,
                  v.copyProgress < 0 ? 0 : v.copyProgress / 100.0);
    }
    if (s.mirror.present) {
        const Labels drive = with({{"drive", std::string(1, s.mirror.letter)}});
        p.Add("nimbrel_mirrorplex_drive_size_bytes", G, "Size of the current Mirrorplex drive.", drive,
              static_cast<double>(s.mirror.totalBytes));
        p.Add("nimbrel_mirrorplex_drive_free_bytes", G, "Free space on the current Mirrorplex drive.", drive,
              static_cast<double>(s.mirror.freeBytes));
    }

    for (const JukeboxState& jb : s.jukeboxes) {
        const Labels j = with({{"jukebox", std::to_string(jb.number)}});
        p.Add("nimbrel_jukebox_info", G, "Model of a jukebox; the value is always 1.",
              with({{"jukebox", std::to_string(jb.number)}, {"model", jb.model}}), 1);
        p.Add("nimbrel_jukebox_shelves", G, "Shelves of the jukebox.", j, jb.shelves);
        p.Add("nimbrel_jukebox_drives", G, "Drives of the jukebox.", j, jb.drives);
        p.Add("nimbrel_jukebox_error_code", G, "The changer's error code; 0 when it reports none.", j, jb.errorCode);
        // The bound comes from the record's tables, which d indexes, and not from jb.drives. Drive
        // labels start at 0, while jukebox numbers start at 1.
        for (std::size_t d = 0; d < JukeboxDrivesInTable(jb.record); ++d)
            p.Add("nimbrel_jukebox_drive_info", G, "SCSI board, id and LUN of a jukebox drive; the value is always 1.",
                  with({{"jukebox", std::to_string(jb.number)},
                        {"drive", std::to_string(d)},
                        {"board", std::to_string(jb.record.DriveTableA[d])},
                        {"scsi_id", std::to_string(jb.record.DriveTableB[d])},
                        {"lun", std::to_string(jb.record.DriveTableC[d])}}),
                  1);
        // False until the shelves have been read, and for a jukebox without shelves, which the
        // poller passes over. Zero counts would look like a reading.
        if (!jb.shelvesRead) continue;
        const ShelfCounts& c = jb.counts;
        // All five states are written, zeros included, so a series does not vanish when its last
        // shelf changes state.
        for (auto [state, n] : {std::pair{"disc", c.disc}, std::pair{"empty", c.empty},
                                std::pair{"in_drive", c.inDrive}, std::pair{"error", c.error},
                                std::pair{"unscanned", c.unscanned}})
            p.Add("nimbrel_jukebox_shelf_states", G,
                  "Shelves of the jukebox by state: disc, empty, in_drive (its disc is in a drive), error, unscanned "
                  "(a scan has not reached it yet).",
                  with({{"jukebox", std::to_string(jb.number)}, {"state", state}}), n);
        // Derived from the counts: a single unscanned shelf is enough for 1.
        p.Add("nimbrel_jukebox_scan_running", G, "1 while a shelf scan of the jukebox has shelves left to scan.", j,
              c.unscanned > 0 ? 1 : 0);
        // The same number as the in_drive state above: a shelf whose disc is in a drive stands for
        // one loaded drive.
        p.Add("nimbrel_jukebox_drives_loaded", G, "Drives of the jukebox holding a disc from a shelf.", j, c.inDrive);
        // One sample per shelf in error; a shelf that recovers drops off the page after the next
        // read of the changer.
        for (const ShelfError& e : jb.shelfErrors)
            p.Add("nimbrel_jukebox_shelf_error_code", G, "Error code the changer reports for a shelf (shelves in error only).",
                  with({{"jukebox", std::to_string(jb.number)}, {"shelf", std::to_string(e.shelf)}}), e.code);
    }
}

}  // namespace

// One Page for all servers, so each family appears once with the samples of every server, in the
// order of the snapshots. No servers give an empty page.
std::vector<MetricFamily> BuildFamilies(const std::vector<ServerSnapshot>& servers) {
    Page page;
    for (const ServerSnapshot& s : servers) AddServer(page, s);
    return page.Take();
}

}  // namespace nimbrel::exporter
