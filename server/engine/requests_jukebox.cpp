// Jukebox requests: count and records, mounts and dismounts, discs between
// shelves and drives, shelf scans and the disc-swapping test.
#include <algorithm>

#include "server/engine/engine_state.h"
#include "server/engine/request_check.h"

namespace nimbrel::sim {

namespace {

constexpr std::size_t kScanStatusSize = 168;
constexpr std::size_t kScanBatch = 160;
constexpr std::size_t kSwapStartSize = 60;
constexpr std::size_t kSwapReplySize = 20;
// This and the next three values are status bytes a client gets for a shelf. 255 also stands in
// the recorded list for a shelf that the running scan has yet to reach.
constexpr std::uint8_t kShelfNotScanned = 255;
constexpr std::uint8_t kShelfDiscPresent = 0;
constexpr std::uint8_t kShelfEmptyStatus = 4;
constexpr std::uint8_t kShelfDiscInDrive = 10;
// Limits the log lines one AdvanceJukeboxes call writes for a swap test, so that a clock jump
// can't hold it up for long.
constexpr std::int64_t kMaxCatchUpSteps = 10000;

bool DiscInDrive(const Jukebox& jb, std::uint16_t shelf) {
    return std::any_of(jb.drives.begin(), jb.drives.end(), [&](const JukeboxDrive& d) { return d.loadedShelf == shelf; });
}

// The order of the tests matters. A scan error hides the disc state, and a disc in a drive still
// has hasDisc set on its home shelf, so the drives are asked last. Shelves count from 1, and the
// number must have passed CheckRange.
std::uint8_t LiveShelfStatus(const Jukebox& jb, std::uint16_t shelf) {
    const JukeboxShelf& sh = jb.shelves[shelf - 1];
    if (sh.scanError != 0) return sh.scanError;
    if (!sh.hasDisc) return kShelfEmptyStatus;
    return DiscInDrive(jb, shelf) ? kShelfDiscInDrive : kShelfDiscPresent;
}

// The number counts from 1 and must name an existing jukebox, so callers look the jukebox up
// first. A waiting dialog makes every jukebox busy, while a scan or swap test blocks just its own.
bool JukeboxBusy(const State& s, std::uint32_t number) {
    return s.dialog.Waiting() || s.scans[number - 1].running || s.swapTests[number - 1].running;
}

// Shelf numbers start at 1, which leaves 0 free to mean that every shelf is taken.
std::uint16_t FirstFreeShelf(const Jukebox& jb) {
    for (std::size_t i = 0; i < jb.shelves.size(); ++i)
        if (!jb.shelves[i].hasDisc) return static_cast<std::uint16_t>(i + 1);
    return 0;
}

Volume* DiscVolume(State& s, std::uint32_t jukebox, std::uint32_t shelf, std::uint32_t number) {
    // The range is tested before the number is narrowed: 65537 would otherwise turn into 1 and
    // find a different volume.
    Volume* v = number <= 0xFFFF ? FindVolumeByNumber(s, static_cast<std::uint16_t>(number)) : nullptr;
    // Shelf 0 marks a volume outside the jukeboxes. jukeboxIndex counts from 0 but the request
    // counts from 1, so index 0 matches jukebox 1.
    if (!v || !v->mounted || v->shelf == 0 || v->shelf != shelf || v->jukeboxIndex + 1u != jukebox) return nullptr;
    return v;
}

void MountDisc(Call& call) {
    State& s = call.s;
    const std::uint32_t j = GetU32(call.rec, 8);
    Jukebox* jb = FindJukebox(s, j);
    if (!jb) return call.Status(kNoSuchJukebox);
    if (JukeboxBusy(s, j)) return call.Status(kJukeboxBusy);
    const std::uint16_t shelf = FirstFreeShelf(*jb);
    if (shelf == 0) return call.Status(kNoFreeShelf);
    // The old list and this caller's place in it are cleared before the flow starts, so that
    // MountedVolumeIndex can't hand out entries of an earlier mount.
    s.lastMounted[j - 1].clear();
    call.c.mountedNext[j] = 0;
    StartFlow(s, FlowStep::Insert, j, shelf, 0);
    call.Status(kDone);
}

// Hands out one entry of the last mount per call, together with the number still to come. With
// entries 4 and 5 the first call answers 4 and 1, the second 5 and 0. The place then returns to 0,
// so a third call starts over. An empty list answers zeros.
void MountedVolumeIndex(Call& call) {
    State& s = call.s;
    const std::uint32_t j = GetU32(call.rec, 6);
    Bytes r(8, 0);
    if (FindJukebox(s, j)) {
        const auto& list = s.lastMounted[j - 1];
        std::size_t& next = call.c.mountedNext[j];
        if (next < list.size()) {
            PutU32(r, 0, list[next++]);
            PutU32(r, 4, static_cast<std::uint32_t>(list.size() - next));
        }
        if (next >= list.size()) next = 0;
    } else {
        call.Note(kNoSuchJukebox);
    }
    call.Result(std::move(r));
}

void DismountOrReplace(Call& call, bool replace) {
    State& s = call.s;
    const std::uint32_t j = GetU32(call.rec, 8);
    const std::uint32_t shelf = GetU32(call.rec, 12);
    if (!FindJukebox(s, j)) return call.Status(kNoSuchJukebox);
    Volume* v = DiscVolume(s, j, shelf, GetU32(call.rec, 16));
    if (!v) return call.Status(kNoSuchVolume);
    if (JukeboxBusy(s, j)) return call.Status(kJukeboxBusy);
    // A running mirror counts as use even when no session has the volume, because its disc must
    // stay in place until the copy ends.
    if (UsersOfVolume(s, v->number, nullptr) > 0 || (s.mirror.running && s.mirror.volume == v->number))
        return call.Status(kVolumeInUse);
    // Replacing a disc brings in a new one, so the mount list starts afresh as in MountDisc. A
    // plain dismount leaves the list alone.
    if (replace) {
        s.lastMounted[j - 1].clear();
        call.c.mountedNext[j] = 0;
    }
    StartFlow(s, replace ? FlowStep::Ejecting : FlowStep::Unloading, j, static_cast<std::uint16_t>(shelf), v->number);
    call.Status(kDone);
}

void DiscToDrive(Call& call) {
    State& s = call.s;
    const std::uint32_t j = GetU32(call.rec, 8);
    Jukebox* jb = FindJukebox(s, j);
    if (!jb) return call.Status(kNoSuchJukebox);
    const std::uint32_t shelf = GetU32(call.rec, 12);
    const std::uint32_t drive = GetU32(call.rec, 16);
    if (shelf < 1 || shelf > jb->shelves.size()) return call.Status(kNoSuchShelf);
    if (drive < 1 || drive > jb->drives.size()) return call.Status(kNoSuchDrive);
    if (JukeboxBusy(s, j)) return call.Status(kJukeboxBusy);
    // hasDisc stays set while a disc is in a drive. Without the DiscInDrive test one disc could be
    // loaded into two drives at once.
    if (!jb->shelves[shelf - 1].hasDisc || DiscInDrive(*jb, static_cast<std::uint16_t>(shelf)))
        return call.Status(kShelfEmpty);
    if (jb->drives[drive - 1].loadedShelf != 0) return call.Status(kDriveOccupied);
    jb->drives[drive - 1].loadedShelf = static_cast<std::uint16_t>(shelf);
    call.Status(kDone);
}

void DiscToShelf(Call& call) {
    State& s = call.s;
    const std::uint32_t j = GetU32(call.rec, 8);
    Jukebox* jb = FindJukebox(s, j);
    if (!jb) return call.Status(kNoSuchJukebox);
    const std::uint32_t drive = GetU32(call.rec, 12);
    if (drive < 1 || drive > jb->drives.size()) return call.Status(kNoSuchDrive);
    if (JukeboxBusy(s, j)) return call.Status(kJukeboxBusy);
    if (jb->drives[drive - 1].loadedShelf == 0) return call.Status(kDriveEmpty);
    // Clearing loadedShelf is the whole move. The home shelf kept its hasDisc mark, so the disc
    // counts as back there at once.
    jb->drives[drive - 1].loadedShelf = 0;
    call.Status(kDone);
}

void JukeboxCommand(Call& call) {
    const std::uint16_t sub = call.sub();
    // Sub-function 2 uses a shorter record with the jukebox number at offset 6; the other
    // sub-functions read it at 8, followed by shelf or drive numbers.
    if (!RequireRecord(call, sub == 2 ? 18 : 24, 0xE800)) return;
    switch (sub) {
    case 1: return MountDisc(call);
    case 2: return MountedVolumeIndex(call);
    case 3: return DismountOrReplace(call, false);
    case 4: return DismountOrReplace(call, true);
    case 10: return DiscToDrive(call);
    case 11: return DiscToShelf(call);
    default: return call.Status(kBadRequest);
    }
}

// ---- Shelf scans ----

std::uint32_t CheckRange(const Jukebox& jb, std::uint16_t first, std::uint16_t last) {
    if (first < 1 || first > last || last > jb.shelves.size()) return kNoSuchShelf;
    return kDone;
}

void ScanStatus(Call& call, State& s, std::uint32_t j, std::uint16_t first, std::uint16_t last) {
    // Shelf bytes outside the asked range, and all of them after a refusal, stay 0xFF. The two
    // words behind the 160 shelf bytes are numbers and must start at zero instead.
    Bytes r(kScanStatusSize, 0xFF);
    PutU32(r, 160, 0);
    PutU32(r, 164, 0);
    Jukebox* jb = FindJukebox(s, j);
    std::uint32_t status = jb ? CheckRange(*jb, first, last) : kNoSuchJukebox;
    if (status == kDone) {
        const ShelfScan& scan = s.scans[j - 1];
        // One answer covers at most 160 shelves, and r[0] belongs to the first shelf asked for.
        // For shelves 1 to 200 the client gets 1 to 160 and has to ask again from 161.
        for (std::size_t i = 0; i < kScanBatch && first + i <= last; ++i) {
            const auto shelf = static_cast<std::uint16_t>(first + i);
            const std::int16_t seen = scan.recorded[shelf - 1];
            // A recorded value of 0 or more comes from a scan, including 255 for not reached yet.
            // -1 means nothing is recorded, so the present state of the jukebox is used.
            r[i] = seen >= 0 ? static_cast<std::uint8_t>(seen) : LiveShelfStatus(*jb, shelf);
        }
    }
    if (status == kDone && s.scans[j - 1].controllerError != 0) status = s.scans[j - 1].controllerError;
    PutU32(r, 160, status);
    call.Data(0xEC00, std::move(r));
    call.Status(status);
}

void ShelfScanCommand(Call& call) {
    if (!RequireRecord(call, 20, 0xE400)) return;
    State& s = call.s;
    const std::uint32_t j = GetU32(call.rec, 8);
    const std::uint16_t first = GetU16(call.rec, 12);
    const std::uint16_t last = GetU16(call.rec, 14);
    const std::uint16_t sub = call.sub();
    if (sub == 2) return ScanStatus(call, s, j, first, last);
    Jukebox* jb = FindJukebox(s, j);
    if (!jb) return call.Status(kNoSuchJukebox);
    ShelfScan& scan = s.scans[j - 1];
    // Stopping works whether or not a scan is running, and shelves already scanned keep their
    // recorded result.
    if (sub == 3) {
        // Shelves not reached answer from the jukebox again.
        if (scan.running)
            for (std::uint16_t shelf = scan.nextShelf; shelf <= scan.last; ++shelf) scan.recorded[shelf - 1] = -1;
        scan.running = false;
        return call.Status(kDone);
    }
    if (sub != 0) return call.Status(kBadRequest);
    if (auto status = CheckRange(*jb, first, last); status != kDone) return call.Status(status);
    if (JukeboxBusy(s, j)) return call.Status(kJukeboxBusy);
    // The whole range is marked first, so a client that polls during the scan can tell old results
    // from shelves still waiting. Shelves outside the range keep what they had.
    for (std::uint16_t shelf = first; shelf <= last; ++shelf) scan.recorded[shelf - 1] = kShelfNotScanned;
    scan.running = true;
    scan.controllerError = 0;
    scan.first = first;
    scan.last = last;
    scan.nextShelf = first;
    // The step is at least 1 ms. With 0 the loop in AdvanceJukeboxes would never move past the
    // present time and would run through the range at once.
    scan.nextAtMs = s.now + std::max<std::int64_t>(1, s.spec.scanShelfMs);
    call.Status(kDone);
}

// ---- Swap test ----

std::uint32_t FilePosition(const SwapTest& t, std::uint32_t capacity) {
    // Until the file has wrapped, the position is simply the bytes written. This also covers a
    // capacity of 0, where Append writes nothing, so the remainder below is never taken by zero.
    if (t.written <= capacity) return static_cast<std::uint32_t>(t.written);
    const auto pos = static_cast<std::uint32_t>(t.written % capacity);
    // With a capacity of 1000, 2300 bytes written give position 300. Exactly 2000 give a remainder
    // of 0, which means the file has just been filled, so 1000 is answered.
    return pos == 0 ? capacity : pos;
}

void Append(SwapTest& t, std::uint32_t capacity, const std::string& text) {
    if (capacity == 0) return;
    for (char ch : text) {
        // The file is a ring: once it is full, new text overwrites the oldest from the start.
        // written keeps growing past the capacity, because FilePosition derives the position from
        // it.
        const std::size_t at = t.written % capacity;
        if (t.file.size() <= at) t.file.resize(at + 1);
        t.file[at] = static_cast<std::uint8_t>(ch);
        ++t.written;
    }
}

// Discs and drives are taken in turn by cycle number. With discs on shelves 2 and 5 and two
// drives, cycle 3 picks 3 % 2 = 1, which is shelf 5, and drive 3 % 2 + 1 = 2. Nothing is moved;
// loadedShelf stays as it is.
std::string CycleLine(const Jukebox& jb, std::uint32_t cycle) {
    std::vector<std::uint16_t> discs;
    for (std::size_t i = 0; i < jb.shelves.size(); ++i)
        if (jb.shelves[i].hasDisc) discs.push_back(static_cast<std::uint16_t>(i + 1));
    const std::uint16_t shelf = discs.empty() ? 0 : discs[cycle % discs.size()];
    const std::size_t drive = jb.drives.empty() ? 0 : cycle % jb.drives.size() + 1;
    return "Cycle " + std::to_string(cycle) + ": shelf " + std::to_string(shelf) + " to drive " +
           std::to_string(drive) + " and back ... OK\r\n";
}

// A volume on a shelf of any jukebox counts, not just of the one to be tested. The caller's own
// session is left out, so its volumes don't block its test.
bool OthersUseJukeboxes(const State& s, std::uint32_t caller) {
    for (const auto& [conn, session] : s.sessions) {
        if (conn == caller) continue;
        for (auto number : session.volumesInUse)
            for (const auto& v : s.spec.volumes)
                if (v.number == number && v.shelf > 0) return true;
    }
    return false;
}

void SwapTestCommand(Call& call) {
    if (!RequireRecord(call, 16, 0xF800)) return;
    State& s = call.s;
    const std::uint32_t j = GetU32(call.rec, 8);
    Jukebox* jb = FindJukebox(s, j);
    const std::uint32_t capacity = s.spec.swapFileCapacity;
    const std::uint16_t sub = call.sub();
    if (sub == 0) {
        Bytes r(kSwapStartSize, 0);
        std::int32_t status = kDone;
        const auto discs = jb ? std::count_if(jb->shelves.begin(), jb->shelves.end(), [](auto& sh) { return sh.hasDisc; }) : 0;
        // The order guards the later tests: JukeboxBusy and the drive count need a jukebox that
        // exists.
        if (!jb || JukeboxBusy(s, j)) status = kSwapJukeboxError;
        else if (OthersUseJukeboxes(s, call.conn)) status = kSwapUsersConnected;
        else if (static_cast<std::size_t>(discs) < jb->drives.size() + 1) status = kSwapMountError;
        if (status == kDone) {
            SwapTest& t = s.swapTests[j - 1];
            // A restart drops the earlier log, its position and the cycle count. A test that was
            // refused leaves them readable.
            t = SwapTest{};
            t.running = true;
            t.path = "JBTEST/JB" + std::to_string(j) + ".LOG";
            t.nextAtMs = s.now + std::max<std::int64_t>(1, s.spec.swapStepMs);
            Append(t, capacity, "Disc swapping test of jukebox #" + std::to_string(j) + " started\r\n");
            PutText(r, 4, 48, "SYS:JBTEST\\JB" + std::to_string(j) + ".LOG");
        }
        PutI32(r, 0, status);
        call.Result(std::move(r));
        call.Note(static_cast<std::uint32_t>(status));
        return;
    }
    Bytes r(kSwapReplySize, 0);
    std::uint32_t status = jb ? kDone : kNoSuchJukebox;
    if (jb) {
        SwapTest& t = s.swapTests[j - 1];
        if (sub == 1) {
            // The path is set at the start and kept after a stop, so an empty path means no test
            // was started since. A stopped test still answers its position and cycles.
            if (t.path.empty()) status = kNothingRunning;
            PutU32(r, 4, FilePosition(t, capacity));
            PutU32(r, 8, t.cycles);
        } else if (sub == 2) {
            if (!t.running) {
                status = kNothingRunning;
            } else {
                t.running = false;
                Append(t, capacity, "Test stopped after " + std::to_string(t.cycles) + " cycles\r\n");
            }
        } else {
            status = kBadRequest;
        }
    }
    PutU32(r, 0, status);
    call.Result(std::move(r));
    call.Note(status);
}

}  // namespace

// True means the code belongs to this family and has been answered, even if the answer is a
// refusal. False leaves the call untouched for the caller to handle.
bool WriteJukeboxRequest(Call& call) {
    State& s = call.s;
    switch (call.code) {
    case 0xB7DE: {  // sub-function 1: number of jukeboxes
        if (!RequireRecord(call, 6, 0xB7DE)) return true;
        Bytes r(4, 0);
        PutU32(r, 0, static_cast<std::uint32_t>(s.spec.jukeboxes.size()));
        call.Data(0x2800, std::move(r));
        call.Status(kDone);
        return true;
    }
    case 0xA3DE: {  // sub-function 3: jukebox information, answered in the result area
        if (!RequireRecord(call, 10, 0xA3DE)) return true;
        Jukebox* jb = FindJukebox(s, GetU32(call.rec, 6));
        call.Result(jb ? EncodeJukeboxRecord(*jb) : Bytes(kJukeboxRecordSize, 0));
        if (!jb) call.Note(kNoSuchJukebox);
        return true;
    }
    case 0xE800: JukeboxCommand(call); return true;
    case 0xE400: ShelfScanCommand(call); return true;
    case 0xF800: SwapTestCommand(call); return true;
    default: return false;
    }
}

void AdvanceJukeboxes(State& s) {
    for (std::size_t i = 0; i < s.spec.jukeboxes.size(); ++i) {
        const Jukebox& jb = s.spec.jukeboxes[i];
        ShelfScan& scan = s.scans[i];
        const std::int64_t scanStep = std::max<std::int64_t>(1, s.spec.scanShelfMs);
        // Catches up one shelf per step that has passed. With a step of 100 ms, a next time of
        // 1000 and the clock at 1250, shelves are recorded for 1000, 1100 and 1200, and the next
        // time becomes 1300.
        while (scan.running && s.now >= scan.nextAtMs) {
            scan.recorded[scan.nextShelf - 1] = LiveShelfStatus(jb, scan.nextShelf);
            scan.nextAtMs += scanStep;
            if (scan.nextShelf >= scan.last) scan.running = false;
            else ++scan.nextShelf;
        }
        SwapTest& t = s.swapTests[i];
        const std::int64_t swapStep = std::max<std::int64_t>(1, s.spec.swapStepMs);
        if (t.running && s.now >= t.nextAtMs) {
            // Counts the cycles that are due, including the one at nextAtMs itself. With 1000 as
            // next time, a step of 500 and the clock at 2100, 1100 / 500 + 1 gives 3.
            std::int64_t steps = (s.now - t.nextAtMs) / swapStep + 1;
            // Far behind (a clock jump): older cycles would be overwritten anyway.
            if (steps > kMaxCatchUpSteps) {
                // Skipped cycles still count, so the numbers in the log and in the status answer
                // match the time that has passed.
                t.cycles += static_cast<std::uint32_t>(steps - kMaxCatchUpSteps);
                steps = kMaxCatchUpSteps;
            }
            for (std::int64_t k = 0; k < steps; ++k) Append(t, s.spec.swapFileCapacity, CycleLine(jb, ++t.cycles));
            // Advances by whole steps from the old time rather than from the clock, which keeps
            // the rhythm: 1000 becomes 2500 in the case above.
            t.nextAtMs += ((s.now - t.nextAtMs) / swapStep + 1) * swapStep;
        }
    }
}

// Bytes come in storage order. After a wrap the newest text stands before the oldest, and
// FilePosition tells where the newest ends.
std::string SwapFileText(const SwapTest& t) { return std::string(t.file.begin(), t.file.end()); }

// Ends running work without finishing it. Scan results are forgotten, so shelves answer from the
// jukebox again, while swap logs and cycle counts stay readable.
void StopTimedWork(State& s) {
    if (s.mirror.running) {
        // The volume may be gone by now; the mirror is still marked as stopped.
        if (Volume* v = FindVolumeByNumber(s, s.mirror.volume)) {
            v->flags &= static_cast<std::uint16_t>(~0x40);
            v->copyProgress = -1;
        }
        s.mirror.running = false;
    }
    for (auto& scan : s.scans) {
        for (auto& seen : scan.recorded) seen = -1;
        scan.running = false;
    }
    for (auto& t : s.swapTests) t.running = false;
    s.dialog = DialogFlow{};
}

}  // namespace nimbrel::sim
