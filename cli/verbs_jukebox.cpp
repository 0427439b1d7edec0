// jukeboxes, jukebox SERVER N status|mount|load|unload|scan|swaptest.
#include "cli/cli_error.h"
#include "cli/confirm.h"
#include "cli/context.h"
#include "cli/describe.h"
#include "cli/interrupt.h"
#include "cli/jukebox_dialogs.h"
#include "cli/progress.h"
#include "cli/server_status.h"
#include "cli/swap_test.h"
#include "cli/volume_list.h"
#include "netmgt/jukebox_discs.h"
#include "netmgt/jukebox_info.h"
#include "netmgt/jukebox_scan.h"
#include "netmgt/server_requests.h"
#include "netmgt/volume_requests.h"

namespace nimbrel::cli {

namespace {

// Volumes one mount brings at most; the server's "more" word is not trusted further.
constexpr int kMaxMountedVolumes = 256;
// PollScan indexes the status bytes by distance from the first shelf asked for, 0 to 159 here, so
// this number must not exceed what ShelfStatusBytes can hold.
constexpr int kShelvesPerStatus = 160;
constexpr int kDefaultIntervalSeconds = 2;

// Shelf states as the server sends them, one byte per shelf. PollScan treats any value not listed
// here as the jukebox's error code for that shelf, so a new normal state must be added both here
// and to its test.
enum ShelfState : std::uint8_t { kShelfDisc = 0, kShelfEmpty = 4, kShelfDiscInDrive = 10, kShelfNotScanned = 255 };

// Without bit 0 of the feature word the answer is 0 and the server is not asked. The word comes
// from the shared LastServerInformation, so it must describe the server behind index; both callers
// run after a login. A count of -1 is the failure value and is thrown, so callers can loop to the
// result directly.
std::int16_t JukeboxCount(std::int16_t index) {
    if ((LastServerInformation.Features & 1) == 0) return 0;
    std::int16_t n = NetMgtGetNumOfJukeboxes(index);
    if (n == -1) throw Refused("Cannot query number of jukeboxes.");
    return n;
}

// Shared by the jukeboxes list and the status verb, so a key changed here changes both documents.
// "drives" is the count the server reports, while the table below has the length
// JukeboxDrivesInTable gives, which keeps the index inside the three parallel arrays.
Json JukeboxJson(std::int16_t n, const JukeboxRecord& r) {
    Json j = Json::Object();
    j.Set("number", n);
    j.Set("model", JukeboxModel(r));
    j.Set("configuration", JukeboxConfiguration(r));
    j.Set("shelves", r.ShelfCount);
    j.Set("drives", r.DriveCount);
    Json drives = Json::Array();
    for (std::size_t i = 0; i < JukeboxDrivesInTable(r); ++i) {
        Json d = Json::Object();
        // Drives are numbered from 1 for the user, matching the DRIVE argument of load and unload;
        // the arrays start at 0.
        d.Set("drive", static_cast<int>(i + 1));
        d.Set("board", r.DriveTableA[i]);
        d.Set("scsiId", r.DriveTableB[i]);
        d.Set("lun", r.DriveTableC[i]);
        drives.Add(std::move(d));
    }
    j.Set("driveTable", std::move(drives));
    return j;
}

void RunJukeboxes(Context& c) {
    NoMoreWords(c.args, 1);
    Session& s = c.Login();
    std::int16_t count = JukeboxCount(s.Index());
    Table table{{"NO", "MODEL", "CONFIGURATION"}, {}};
    Json list = Json::Array();
    for (std::int16_t n = 1; n <= count; ++n) {
        // Each jukebox costs a request to the server, so an interrupt is honoured between two of
        // them.
        CheckInterrupted();
        JukeboxRecord r;
        NetMgtGetJukeboxInfo(s.Index(), n, r);
        table.rows.push_back({std::to_string(n), JukeboxModel(r), JukeboxConfiguration(r)});
        list.Add(JukeboxJson(n, r));
    }
    c.out.Doc().Set("server", s.ServerName());
    c.out.Doc().Set("jukeboxes", std::move(list));
    if (count == 0) c.out.Text() << "This server has no jukeboxes.\n";
    else table.Print(c.out.Text());
}

struct Target {
    std::int16_t number = 0;
    JukeboxRecord record;
};

// Needs an open session. In the words, 0 is the server, 1 is N, 2 the action, and the action's own
// arguments start at 3. N is limited to 32767 before the cast, so it fits the 16-bit number the
// requests take. On a server with two jukeboxes, N = 3 is NotFound, while N = 0 already fails as a
// number.
Target ReadTarget(Context& c) {
    Target t;
    t.number = static_cast<std::int16_t>(ParseNumber(Word(c.args, 1, "jukebox number N"), 1, 32767, "N"));
    std::int16_t count = JukeboxCount(c.Index());
    if (t.number > count)
        throw NotFound("no jukebox " + std::to_string(t.number) + " on this server (it has " + std::to_string(count) + ")");
    NetMgtGetJukeboxInfo(c.Index(), t.number, t.record);
    c.out.Doc().Set("jukebox", t.number);
    return t;
}

void Status(Context& c, const Target& t) {
    NoMoreWords(c.args, 3);
    Json j = JukeboxJson(t.number, t.record);
    Json discs = Json::Array();
    Table table{{"SHELF", "VOLUME", "NO"}, {}};
    for (const auto& v : ReadVolumes(c.Index()))
        if (v.Shelf >= 1 && v.JukeboxIndex + 1 == t.number) {
            Json d = Json::Object();
            d.Set("shelf", v.Shelf);
            d.Set("volume", VolumeName(v));
            d.Set("number", v.VolumeNumber);
            discs.Add(std::move(d));
            table.rows.push_back({std::to_string(v.Shelf), VolumeName(v), std::to_string(v.VolumeNumber)});
        }
    j.Set("mountedDiscs", std::move(discs));
    c.out.Doc().Set("status", std::move(j));
    PrintPairs(c.out.Text(), {{"Jukebox", std::to_string(t.number)},
                              {"Model", JukeboxModel(t.record)},
                              {"Configuration", JukeboxConfiguration(t.record)}});
    Table drives{{"DRIVE", "BOARD", "SCSI ID", "LUN"}, {}};
    for (std::size_t i = 0; i < JukeboxDrivesInTable(t.record); ++i)
        drives.rows.push_back({std::to_string(i + 1), std::to_string(t.record.DriveTableA[i]),
                               std::to_string(t.record.DriveTableB[i]), std::to_string(t.record.DriveTableC[i])});
    c.out.Text() << '\n';
    drives.Print(c.out.Text());
    c.out.Text() << '\n';
    // "No discs" here means no mounted volumes; a disc lying on a shelf without being mounted does
    // not appear in this list.
    if (table.rows.empty()) c.out.Text() << "No discs are mounted on this jukebox.\n";
    else table.Print(c.out.Text());
}

void Mount(Context& c, const Target& t) {
    NoMoreWords(c.args, 3);
    std::int16_t result = NetMgtJBMountDisc(c.Index(), t.number);
    if (result != 0) RefuseWith("Cannot mount disc", result);
    // The dialogs of the mount are dealt with before the volumes are asked for, because the server
    // may need the operator's answers before the disc is up.
    RelayJukeboxDialogs(c);
    Json mounted = Json::Array();
    std::int32_t more = 0;
    int n = 0;
    // One mount can bring several volumes. Each pass asks for one, and a value above 0 in more
    // means that another follows. The counter ends the loop after 256 passes even if the server
    // keeps saying so; empty slots count as passes too.
    do {
        CheckInterrupted();
        std::int32_t volumeNumber = 0;
        more = NetMgtGetJBMountedVolumeIndex(c.Index(), t.number, volumeNumber);
        VolumeRecord v;
        NetMgtGetVolumeInfo(c.Index(), static_cast<std::int16_t>(volumeNumber), v);
        // An empty slot is not listed. If nothing else came, the verb ends normally with "no
        // volume was mounted" and an empty array.
        if (!IsEmptySlot(v)) {
            mounted.Add(VolumeJson(v, ""));
            c.out.Text() << "volume " << VolumeName(v) << " (" << v.VolumeNumber << ") mounted from shelf " << v.Shelf
                         << '\n';
        }
    } while (more > 0 && ++n < kMaxMountedVolumes);
    if (mounted.Size() == 0) c.out.Text() << "no volume was mounted\n";
    c.out.Doc().Set("mounted", std::move(mounted));
}

// word is the position of DRIVE: 4 for load, where SHELF comes first, and 3 for unload. The max
// keeps the range valid when the record reports no drives: it becomes 1 to 1 instead of 1 to 0,
// and the server decides about drive 1.
std::int32_t Drive(const Context& c, std::size_t word, const Target& t) {
    return ParseNumber(Word(c.args, word, "DRIVE"), 1, std::max<int>(1, t.record.DriveCount), "DRIVE");
}

void Load(Context& c, const Target& t) {
    std::int32_t shelf = ParseNumber(Word(c.args, 3, "SHELF"), 1, std::max<int>(1, t.record.ShelfCount), "SHELF");
    std::int32_t drive = Drive(c, 4, t);
    // All words are checked before the request, so a surplus argument cannot follow a disc that
    // has already moved.
    NoMoreWords(c.args, 5);
    std::int16_t result = NetMgtJBMountDiscFromShelf(c.Index(), t.number, shelf, drive);
    // Set before the result is checked, so the document names the shelf and drive of a refused
    // move as well.
    c.out.Doc().Set("shelf", shelf);
    c.out.Doc().Set("drive", drive);
    if (result != 0) RefuseWith("Cannot move the disc of shelf " + std::to_string(shelf) + " to drive " +
                                    std::to_string(drive) + ".",
                                result);
    c.out.Text() << "disc of shelf " << shelf << " loaded into drive " << drive << '\n';
}

void Unload(Context& c, const Target& t) {
    std::int32_t drive = Drive(c, 3, t);
    NoMoreWords(c.args, 4);
    // Only the drive is sent; the shelf the disc goes back to is left to the server.
    std::int32_t result = NetMgtJBDismountDiscToShelf(c.Index(), t.number, drive);
    c.out.Doc().Set("drive", drive);
    if (result != 0) RefuseWith("Cannot return the disc of drive " + std::to_string(drive) + " to its shelf.", result);
    c.out.Text() << "disc of drive " << drive << " returned to its shelf\n";
}

// ---------------------------------------------------------------- scan

struct ScanCount {
    // Shelves with any state but "not scanned", including those that ended in an error. Were
    // errors left out, a scan with one bad shelf would never count as complete.
    int done = 0;
    // Shelves in state 0 only; a disc in a drive, state 10, counts in done but not here.
    int found = 0;
    Json errors = Json::Array();
    // Filled only on request: one entry per shelf in order, so entry i is shelf first + i.
    Json shelves = Json::Array();
    std::vector<std::string> errorLines;  // told once, when the scan is reported
};

// One poll of the whole range, 160 shelves per request as the console asks.
ScanCount PollScan(Context& c, std::int16_t jukebox, int first, int last, bool listShelves) {
    ScanCount count;
    // The range is cut into windows of 160 shelves. For 1 to 400 they are 1 to 160, 161 to 320 and
    // 321 to 400, the last one shortened by the min below.
    for (int from = first; from <= last; from += kShelvesPerStatus) {
        int to = std::min(from + kShelvesPerStatus - 1, last);
        ShelfStatusBytes bytes{};
        std::int32_t result = NetMgtGetCurrentScanStatus(c.Index(), jukebox, static_cast<std::int16_t>(from),
                                                         static_cast<std::int16_t>(to), bytes);
        // A failure of the request itself ends the whole poll, and the counts of earlier windows
        // are dropped. Errors of single shelves arrive in the bytes and do not stop it.
        if (result != 0)
            RefuseWith("The server reported that an error has occured on the jukebox (JCM error 0x" + Hex(result) + ")",
                       result);
        for (int shelf = from; shelf <= to; ++shelf) {
            // Byte 0 belongs to the first shelf of the window, so in the window from 161, shelf
            // 165 is byte 4.
            std::uint8_t state = bytes[static_cast<std::size_t>(shelf - from)];
            if (state == kShelfNotScanned) {
                // The null keeps the list aligned with the shelf numbers; leaving the shelf out
                // would shift all later entries.
                if (listShelves) count.shelves.Add(Json());
                continue;
            }
            ++count.done;
            if (state == kShelfDisc) ++count.found;
            if (state != kShelfDisc && state != kShelfEmpty && state != kShelfDiscInDrive) {
                Json e = Json::Object();
                e.Set("shelf", shelf);
                e.Set("error", state);
                count.errors.Add(std::move(e));
                // Collected rather than printed, since a waiting scan polls the same shelves again
                // and again and would repeat each message every time.
                count.errorLines.push_back("The server reported an error while scanning shelf " +
                                           std::to_string(shelf) + " on the jukebox (code " + std::to_string(state) +
                                           ").");
            }
            if (listShelves) count.shelves.Add(state);
        }
    }
    return count;
}

// word is where FROM would stand: 3 after "scan", 4 after "scan status". FROM without TO is an
// error, and TO may not be below FROM. A given range is held to 32767, which fits the 16-bit casts
// of the requests, and not to the jukebox's shelf count.
void ScanRange(const Context& c, const Target& t, std::size_t word, int& first, int& last) {
    first = 1;
    last = t.record.ShelfCount;
    if (c.args.words.size() > word) {
        first = ParseNumber(c.args.words[word], 1, 32767, "FROM");
        last = ParseNumber(Word(c.args, word + 1, "TO"), first, 32767, "TO");
    }
}

// Both ends are included, so shelves 5 to 20 make a total of 16. The count is taken by reference
// because its errors are moved into the document; do not read them after this call.
void ReportScan(Context& c, ScanCount& count, int first, int last) {
    int total = last - first + 1;
    c.out.Doc().Set("from", first);
    c.out.Doc().Set("to", last);
    c.out.Doc().Set("scanned", count.done);
    c.out.Doc().Set("discs", count.found);
    c.out.Doc().Set("complete", count.done >= total);
    c.out.Text() << "shelves " << first << " to " << last << ": " << count.done << " of " << total << " scanned, "
                 << Counted(count.found, "disc") << " found\n";
    for (const auto& line : count.errorLines) c.out.Note(line);
    c.out.Doc().Set("errors", std::move(count.errors));
}

void Scan(Context& c, const Target& t) {
    // Word 3 is "abort", "status", the FROM of a new scan, or missing. Anything but the two
    // keywords goes on to the scan start and is read there as a number.
    std::string what = c.args.words.size() > 3 ? c.args.words[3] : "";
    if (what == "abort") {
        NoMoreWords(c.args, 4);
        std::int32_t jukebox = t.number;
        // Abort is the one action here that asks first, in line with the option check in
        // RunJukebox.
        if (!Proceed(c, "Abort the shelf scan of jukebox " + std::to_string(t.number) + " on " +
                            c.session->ServerName() + "? Shelves not scanned yet stay unknown.",
                     {{"NetMgtAbortScan", {{"server", c.session->ServerName()}, {"jukebox", std::to_string(jukebox)}}}}))
            return;
        std::int16_t result = NetMgtAbortScan(c.Index(), jukebox);
        if (result != 0) RefuseWith("Cannot abort the scan.", result);
        c.out.Text() << "scan aborted\n";
        return;
    }
    int first = 0, last = 0;
    if (what == "status") {
        ScanRange(c, t, 4, first, last);
        NoMoreWords(c.args, 6);
        // Status reads the states and starts nothing. It is the only caller that wants the list of
        // shelves.
        ScanCount count = PollScan(c, t.number, first, last, true);
        c.out.Doc().Set("shelves", std::move(count.shelves));
        ReportScan(c, count, first, last);
        return;
    }
    ScanRange(c, t, 3, first, last);
    // The words are checked before the next call, because from then on the server is scanning.
    NoMoreWords(c.args, 5);
    std::int16_t result = NetMgtScanShelves(c.Index(), t.number, static_cast<std::int16_t>(first),
                                            static_cast<std::int16_t>(last));
    if (result != 0) RefuseWith("Cannot scan requested shelves.", result);
    c.out.Note("scan of shelves " + std::to_string(first) + " to " + std::to_string(last) + " started");
    // Without --wait the scan is polled once and reported as it stands, so a report of few or no
    // scanned shelves is normal here.
    if (!c.args.Flag("wait")) {
        ScanCount count = PollScan(c, t.number, first, last, false);
        ReportScan(c, count, first, last);
        return;
    }
    const int interval = IntervalSeconds(c.args, kDefaultIntervalSeconds);
    Progress bar("Scan of jukebox " + std::to_string(t.number));
    const int total = last - first + 1;
    for (;;) {
        ScanCount count = PollScan(c, t.number, first, last, false);
        // Integer division rounds down: 7 of 20 shelves give 35, and 399 of 400 give 99, so the
        // bar does not show 100 before the last shelf is in.
        bar.Update(count.done * 100 / total, Counted(count.found, "disc"));
        // Tested before the sleep, so a finished scan is reported without waiting one more
        // interval.
        if (count.done >= total) {
            bar.Done();
            c.out.Text() << "Scan completed. Found " << Counted(count.found, "disc") << " loaded on scanned shelves.\n";
            ReportScan(c, count, first, last);
            return;
        }
        try {
            SleepInterruptible(interval * 1000);
        } catch (const CliError&) {
            bar.Done();
            c.out.Note("the scan goes on on the server; nimbrel jukebox " + c.session->ServerName() + " " +
                       std::to_string(t.number) + " scan abort stops it");
            throw;
        }
    }
}

void RunJukebox(Context& c) {
    const auto& w = c.args.words;
    // Runs before the login, so a misplaced --yes or --dry-run fails without contacting the
    // server. The words are still unchecked at this point, which is why each index is guarded by
    // the size.
    ConfirmOptionsOnlyFor(c.args, w.size() > 3 && w[2] == "scan" && w[3] == "abort",
                          "jukebox " + (w.size() > 2 ? w[2] : std::string("status")));
    Session& s = c.Login();
    c.out.Doc().Set("server", s.ServerName());
    // The jukebox is read before the action is examined, so a wrong N is reported ahead of an
    // unknown action. The actions rely on this order: they use the session opened above and the
    // record read here.
    Target t = ReadTarget(c);
    const std::string& what = Word(c.args, 2, "status, mount, load, unload, scan or swaptest");
    c.out.Doc().Set("action", what);
    if (what == "status") Status(c, t);
    else if (what == "mount") Mount(c, t);
    else if (what == "load") Load(c, t);
    else if (what == "unload") Unload(c, t);
    else if (what == "scan") Scan(c, t);
    else if (what == "swaptest") SwapTest(c, t.number);
    else throw UsageError("unknown '" + what + "': use status, mount, load, unload, scan or swaptest");
}

}  // namespace

// Two entries: the list of all jukeboxes, and the work on one. The usage text spells out the shelf
// codes 0, 4 and 10 and the null for 255, which must stay in step with ShelfState and PollScan.
// The option string covers all actions of jukebox together, so limits for a single action belong
// in the code, as RunJukebox does for --yes and --dry-run.
void AddJukeboxVerbs(std::vector<Verb>& verbs) {
    verbs.push_back({"jukeboxes", "the jukeboxes of a server",
                     "Usage: nimbrel jukeboxes SERVER\n"
                     "List the jukeboxes (disc changers): number, model and configuration (shelves,\n"
                     "drives as board/SCSI id/LUN digits, the changer's address).\n",
                     RunJukeboxes, true, "",
                     "  nimbrel jukeboxes AURORA\n" "  nimbrel jukeboxes AURORA --json\n"});
    verbs.push_back({"jukebox", "one jukebox: status, mount, load, unload, scan, swap test",
                     "Usage: nimbrel jukebox SERVER N status\n"
                     "       nimbrel jukebox SERVER N mount [--answer ok|cancel|retry]...\n"
                     "       nimbrel jukebox SERVER N load SHELF DRIVE\n"
                     "       nimbrel jukebox SERVER N unload DRIVE\n"
                     "       nimbrel jukebox SERVER N scan [FROM TO] [--wait [--interval S]]\n"
                     "       nimbrel jukebox SERVER N scan status [FROM TO]\n"
                     "       nimbrel jukebox SERVER N scan abort [--yes|--dry-run]\n"
                     "       nimbrel jukebox SERVER N swaptest start|stop|output\n"
                     "N is the jukebox number from 1 (see nimbrel jukeboxes).\n"
                     "  status    model, drives and the discs mounted as volumes, by shelf\n"
                     "  mount     load the next disc of the mail slot onto a free shelf and mount it\n"
                     "  load      move the disc of SHELF into DRIVE (diagnostics; volumes stay)\n"
                     "  unload    return the disc of DRIVE to its shelf\n"
                     "  scan      rescan shelves FROM..TO (default all); --wait shows a progress bar\n"
                     "            until done (plain lines when not on a terminal); Ctrl-C stops\n"
                     "            waiting and leaves the scan running. 'scan status' shows every\n"
                     "            shelf once (0 disc, 4 empty, 10 disc in a drive, null not yet\n"
                     "            scanned, other values the jukebox's error code)\n"
                     "  swaptest  start the disc-swapping test, stop it, or print its output file\n"
                     "Dialogs: jukebox work makes the server show operator dialogs (insert the disc,\n"
                     "retry reading ...). On a terminal each dialog is shown and a key answers it\n"
                     "(o = OK, c = Cancel, r = Retry). --answer ok|cancel|retry (repeatable, used in\n"
                     "order) answers without asking. With neither, the dialog is cancelled on the\n"
                     "server and the call fails (exit status 2) with the dialog's text.\n",
                     RunJukebox, true, "answer wait interval yes dry-run",
                     "  nimbrel jukebox AURORA 1 status\n" "  nimbrel jukebox AURORA 1 mount --answer ok\n" "  nimbrel jukebox AURORA 1 scan 1 20 --wait --interval 5\n"});
}

}  // namespace nimbrel::cli
