// Mirrorplex: copying a CD volume to the server's hard disk, on the clock.
#include <algorithm>

#include "server/engine/engine_state.h"
#include "server/engine/request_check.h"

namespace nimbrel::sim {

namespace {

constexpr std::size_t kMirrorReplySize = 20;
constexpr std::size_t kMirrorDrivesSize = 27;
constexpr std::uint16_t kFlagCopying = 0x40;
constexpr std::uint16_t kFlagMirrored = 0x20;
constexpr std::uint16_t kDeviceDos = 1;
constexpr std::uint16_t kDeviceVirtual = 4;
constexpr std::uint16_t kStartCopy = 0;
constexpr std::uint16_t kCancelCopy = 2;

// Null when no listed drive has the selected letter; callers must allow for that.
MirrorDrive* CurrentDrive(State& s) {
    for (auto& d : s.spec.mirrorDrives)
        if (d.letter == s.spec.mirrorLetter) return &d;
    return nullptr;
}

// Rounds up, so a partly filled cluster counts as a whole one: with 8 sectors of 512 bytes, 1 MB
// takes 256 clusters; with 3 sectors (1536 bytes), 683. The floor of 1 avoids dividing by zero
// when a drive has no geometry.
std::uint64_t ClustersFor(const MirrorDrive& d, std::uint32_t sizeMb) {
    const std::uint64_t cluster = std::max<std::uint64_t>(1, std::uint64_t{d.sectorsPerCluster} * d.bytesPerSector);
    return (std::uint64_t{sizeMb} * 1024 * 1024 + cluster - 1) / cluster;
}

// The answer at 0xDBDE: the instruction's first ten bytes, the status at 10.
void Answer(Call& call, std::uint32_t status) {
    // Reads ten bytes of the record without checking, so callers must have passed RequireRecord
    // first.
    Bytes r(kMirrorReplySize, 0);
    PutRaw(r, 0, GetRaw(call.rec, 0, 10));
    PutU16(r, 10, static_cast<std::uint16_t>(status));
    call.Data(0xDBDE, std::move(r));
    call.Status(status);
}

// The checks run in order and the first failure decides the status; nothing changes until all have
// passed.
std::uint32_t StartCopy(State& s, std::uint32_t number) {
    if (s.mirror.running) return kMirrorBusy;
    MirrorDrive* drive = CurrentDrive(s);
    if (!drive) return kBadRequest;
    // Larger numbers are rejected before the cast, or 0x10001 would be taken for volume 1.
    Volume* v = number <= 0xFFFF ? FindVolumeByNumber(s, static_cast<std::uint16_t>(number)) : nullptr;
    if (!v || !v->mounted) return kNoSuchVolume;
    if (v->deviceType == kDeviceDos || v->deviceType == kDeviceVirtual || v->driveRole != 1) return kBadRequest;
    if (v->flags & kFlagMirrored) return kMirrorAlready;
    for (const auto& copy : drive->copies)
        if (SameName(copy, v->name)) return kVolumeExists;
    // Space is only checked here; AdvanceMirror deducts it when the copy completes, so a cancelled
    // copy has nothing to give back.
    if (ClustersFor(*drive, v->sizeMb) > drive->freeClusters) return kMirrorNoSpace;
    // Assigning the whole struct also clears a forcedProgress left over from an earlier copy.
    s.mirror = {true, v->number, s.now};
    v->flags |= kFlagCopying;
    v->copyProgress = 0;
    ++s.eventCounter;
    return kDone;
}

std::uint32_t CancelCopy(State& s, std::uint32_t number) {
    if (!s.mirror.running || s.mirror.volume != number) return kNothingRunning;
    s.mirror.running = false;
    if (Volume* v = FindVolumeByNumber(s, s.mirror.volume)) {
        v->flags &= static_cast<std::uint16_t>(~kFlagCopying);
        v->copyProgress = -1;
    }
    ++s.eventCounter;
    return kDone;
}

std::uint32_t SetLetter(State& s, std::uint8_t letter) {
    // AdvanceMirror looks up the current drive again at the end, so changing the letter during a
    // copy would charge the wrong drive.
    if (s.mirror.running) return kMirrorBusy;
    for (const auto& d : s.spec.mirrorDrives) {
        if (d.letter == static_cast<char>(letter)) {
            s.spec.mirrorLetter = d.letter;
            return kDone;
        }
    }
    return kBadRequest;
}

}  // namespace

bool WriteMirrorRequest(Call& call) {
    switch (call.code) {
    case 0xDBDE: {
        if (!RequireRecord(call, 20, 0xDBDE)) return true;
        const std::uint32_t number = GetU32(call.rec, 6);
        // Stays the answer for any subfunction other than start or cancel.
        std::uint32_t status = kBadRequest;
        if (call.sub() == kStartCopy) status = StartCopy(call.s, number);
        if (call.sub() == kCancelCopy) status = CancelCopy(call.s, number);
        Answer(call, status);
        return true;
    }
    case 0xDFDE:
        if (!RequireRecord(call, 27, 0xDFDE)) return true;
        // This status also goes to 0xDBDE, because a read at 0xDFDE is answered live with the
        // drive table.
        Answer(call, SetLetter(call.s, GetU8(call.rec, 6)));
        return true;
    default:
        return false;
    }
}

std::optional<Bytes> ReadMirrorQuery(State& s, std::uint32_t code) {
    if (code != 0xDFDE) return std::nullopt;
    Bytes r(kMirrorDrivesSize, 0);
    std::uint32_t mask = 0;
    // Bit 0 stands for A, so drives D and F give 8 + 32 = 40.
    for (const auto& d : s.spec.mirrorDrives)
        if (d.letter >= 'A' && d.letter <= 'Z') mask |= 1u << (d.letter - 'A');
    PutU32(r, 6, mask);
    // Without a current drive, the letter and the sizes stay zero.
    if (const MirrorDrive* d = CurrentDrive(s)) {
        PutU8(r, 10, static_cast<std::uint8_t>(d->letter));
        PutU32(r, 11, d->sectorsPerCluster);
        PutU32(r, 15, d->bytesPerSector);
        PutU32(r, 19, d->freeClusters);
        PutU32(r, 23, d->totalClusters);
    }
    return r;
}

void AdvanceMirror(State& s) {
    if (!s.mirror.running) return;
    Volume* v = FindVolumeByNumber(s, s.mirror.volume);
    if (!v) {
        s.mirror.running = false;
        return;
    }
    const std::int64_t duration = std::max<std::int64_t>(1, s.spec.mirrorDurationMs);
    const std::int64_t elapsed = s.now - s.mirror.startMs;
    if (elapsed < duration) {
        // Elapsed time is below the duration here, so the computed value stops at 99: 15000 of
        // 60000 ms gives 25. A forced value replaces it but doesn't delay completion.
        v->copyProgress = s.mirror.forcedProgress.value_or(static_cast<std::int16_t>(elapsed * 100 / duration));
        return;
    }
    s.mirror.running = false;
    v->copyProgress = 100;
    v->flags = static_cast<std::uint16_t>((v->flags & ~kFlagCopying) | kFlagMirrored);
    if (MirrorDrive* d = CurrentDrive(s)) {
        const std::uint64_t used = ClustersFor(*d, v->sizeMb);
        // Free space may have been lowered since the start, for instance by SetMirrorFreeClusters,
        // so the result stops at 0 instead of wrapping.
        d->freeClusters = used > d->freeClusters ? 0 : static_cast<std::uint32_t>(d->freeClusters - used);
        // The recorded name makes a later StartCopy of a volume with that name answer
        // kVolumeExists.
        d->copies.push_back(v->name);
    }
    ++s.eventCounter;
}

}  // namespace nimbrel::sim
