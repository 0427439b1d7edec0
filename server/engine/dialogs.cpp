// Operator dialogs of jukebox mounts, replacements and dismounts: the status
// record at 0xF000, keys at 0xF400, informing screens that pass on the clock.
#include <algorithm>

#include "server/engine/engine_state.h"
#include "server/engine/request_check.h"

namespace nimbrel::sim {

namespace {

// Runs a server's single operator dialog as a state machine kept in s.dialog. StartFlow opens a
// flow, key records move the asking steps on, and AdvanceDialog moves the informing steps on when
// their time is up. Discs and volumes change when Ejecting, Reading or Unloading ends, not when a
// key arrives. Nothing here locks; ServerEngine reaches this code with its mutex held.
constexpr std::size_t kStatusRecordSize = 16;
constexpr std::size_t kKeyRecordSize = 16;
constexpr std::size_t kKeyWidth = 10;
constexpr std::uint16_t kDeviceCdRom = 2;

std::uint16_t ValueFor(const DialogFlow& f, FlowStep step) {
    return static_cast<std::uint16_t>(step == FlowStep::Insert ? f.jukebox : f.shelf);
}

// Keeps step, dialog number and value in line with each other, so step should not be set directly.
// The value is worked out from the flow's jukebox and shelf, which must be set beforehand.
void Enter(State& s, FlowStep step) {
    DialogFlow& f = s.dialog;
    f.step = step;
    f.dialog = DialogNumber(step);
    f.value = ValueFor(f, step);
    f.stepStartMs = s.now;
}

std::string UniqueVolumeName(State& s, const std::string& wanted) {
    std::string name = Upper(wanted.empty() ? std::string("DISC") : wanted);
    std::string candidate = name;
    // With "DISC" taken, the next tries are "DISC_2" and "DISC_3", until no volume has the name.
    for (int n = 2; FindVolumeByName(s, candidate) != nullptr; ++n) candidate = name + "_" + std::to_string(n);
    return candidate;
}

// The disc from the mail slot lands on the flow's shelf and is mounted.
bool LoadFromMailSlot(State& s) {
    DialogFlow& f = s.dialog;
    Jukebox* jb = FindJukebox(s, f.jukebox);
    // Shelves count from 1 here and from 0 in the vector. On false nothing has been changed, so
    // Retry can simply try again.
    if (!jb || jb->mailSlot.empty() || f.shelf < 1 || f.shelf > jb->shelves.size()) return false;
    JukeboxShelf& shelf = jb->shelves[f.shelf - 1];
    shelf.hasDisc = true;
    shelf.discName = jb->mailSlot.front();
    jb->mailSlot.erase(jb->mailSlot.begin());
    Volume v;
    // The new number lies one above the highest in use; gaps left by removed volumes are not
    // filled.
    for (const auto& other : s.spec.volumes) v.number = std::max(v.number, other.number);
    ++v.number;
    v.deviceType = kDeviceCdRom;
    v.name = UniqueVolumeName(s, shelf.discName);
    v.jukeboxIndex = static_cast<std::uint16_t>(f.jukebox - 1);
    v.shelf = f.shelf;
    v.unit = v.number;
    shelf.volumeNumber = v.number;
    s.originalFlags[v.number] = v.flags;
    // May move the vector's elements, so Volume pointers taken earlier must not be used after
    // this.
    s.spec.volumes.push_back(v);
    s.lastMounted[f.jukebox - 1] = {v.number};
    ++s.eventCounter;
    return true;
}

// Forgets volume and disc alike, leaving an empty shelf; UnloadVolume instead keeps the volume in
// the list as not mounted and only unlinks the shelf.
void RemoveReplacedDisc(State& s) {
    DialogFlow& f = s.dialog;
    auto& volumes = s.spec.volumes;
    volumes.erase(std::remove_if(volumes.begin(), volumes.end(),
                                 [&](const Volume& v) { return v.number == f.replacedVolume; }),
                  volumes.end());
    if (Jukebox* jb = FindJukebox(s, f.jukebox); jb && f.shelf >= 1 && f.shelf <= jb->shelves.size())
        jb->shelves[f.shelf - 1] = JukeboxShelf{};
    ++s.eventCounter;
}

void UnloadVolume(State& s) {
    if (Volume* v = FindVolumeByNumber(s, s.dialog.replacedVolume)) v->mounted = false;
    if (Jukebox* jb = FindJukebox(s, s.dialog.jukebox); jb && s.dialog.shelf >= 1 && s.dialog.shelf <= jb->shelves.size())
        jb->shelves[s.dialog.shelf - 1].volumeNumber = 0;
    ++s.eventCounter;
}

}  // namespace

// These numbers go out in the status record, so changing one changes what a console reads.
std::uint32_t DialogNumber(FlowStep step) {
    switch (step) {
    case FlowStep::None: return 0;
    case FlowStep::Insert: return 1;
    case FlowStep::Loading: return 2;
    case FlowStep::Reading: return 3;
    case FlowStep::Retry: return 4;
    case FlowStep::Mounted: return 5;
    case FlowStep::Cancelled: return 6;
    case FlowStep::Ejecting: return 7;
    case FlowStep::Unloading: return 8;
    case FlowStep::Dismounted: return 9;
    }
    return 0;
}

// Overwrites whatever flow was there, without finishing it.
void StartFlow(State& s, FlowStep first, std::uint32_t jukebox, std::uint16_t shelf, std::uint16_t volume) {
    s.dialog.jukebox = jukebox;
    s.dialog.shelf = shelf;
    s.dialog.replacedVolume = volume;
    Enter(s, first);
}

void AdvanceDialog(State& s) {
    DialogFlow& f = s.dialog;
    const std::int64_t step = std::max<std::int64_t>(0, s.spec.dialogStepMs);
    // Informing screens pass by themselves; asking ones wait for a key.
    while (s.now - f.stepStartMs >= step) {
        const std::int64_t endedAt = f.stepStartMs + step;
        switch (f.step) {
        case FlowStep::Loading:
            Enter(s, FlowStep::Reading);
            break;
        case FlowStep::Reading:
            Enter(s, LoadFromMailSlot(s) ? FlowStep::Mounted : FlowStep::Retry);
            break;
        case FlowStep::Ejecting:
            RemoveReplacedDisc(s);
            Enter(s, FlowStep::Insert);
            break;
        case FlowStep::Unloading:
            UnloadVolume(s);
            Enter(s, FlowStep::Dismounted);
            break;
        default:
            return;
        }
        // Enter stamped the new step with s.now; its true start is the moment the previous one
        // ended, or late calls would stretch the flow.
        f.stepStartMs = endedAt;
    }
}

// The return value says whether the code was ours, not whether the key was accepted: refusals also
// return true, so that Write does not report an unknown request.
bool WriteDialogRequest(Call& call) {
    if (call.code != 0xF400) return false;
    if (!RequireRecord(call, kKeyRecordSize, 0xF400)) return true;
    State& s = call.s;
    // Six bytes before the key and ten for it make up the 16-byte record.
    const std::string key = GetText(call.rec, 6, kKeyWidth);
    const FlowStep step = s.dialog.step;
    if (step != FlowStep::Insert && step != FlowStep::Retry) return call.Status(kWrongDialog), true;
    if (key == "%a") {
        Enter(s, FlowStep::Cancelled);
    } else if (key == "%c" && step == FlowStep::Insert) {
        Enter(s, FlowStep::Loading);
    } else if (key == "%r" && step == FlowStep::Retry) {
        Enter(s, FlowStep::Reading);
    } else {
        return call.Status(kBadRequest), true;
    }
    call.Status(kDone);
    return true;
}

// The connection is ignored: all consoles see the same dialog. Bytes 10 to 15 stay zero.
std::optional<Bytes> ReadDialogQuery(State& s, ConnState&, std::uint32_t code) {
    if (code != 0xF000) return std::nullopt;
    Bytes r(kStatusRecordSize, 0);
    PutU32(r, 0, s.dialog.dialog);
    PutU32(r, 4, s.dialog.Waiting() ? 1 : 0);
    PutU16(r, 8, s.dialog.value);
    return r;
}

}  // namespace nimbrel::sim
