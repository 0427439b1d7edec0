// mirror SERVER status|start VOLUME [DRIVE] [--wait]|abort
#include <cctype>

#include "cli/cli_error.h"
#include "cli/confirm.h"
#include "cli/context.h"
#include "cli/describe.h"
#include "cli/interrupt.h"
#include "cli/progress.h"
#include "cli/server_status.h"
#include "cli/volume_list.h"
#include "netmgt/mirror_requests.h"
#include "netmgt/volume_requests.h"

namespace nimbrel::cli {

namespace {

// Passed to IntervalSeconds as the fallback for --interval. The help text of the verb states the
// same 2 seconds, so change both together.
constexpr int kDefaultIntervalSeconds = 2;

// One answer of the drives request. In mask, bit 0 stands for A and bit 25 for Z, so E and F
// together are 0x30.
struct DriveState {
    std::int32_t mask = 0;
    // Zero means there is no current drive; Status then shows "-" and a JSON null.
    char letter = 0;
    ByteCount total = 0;
    ByteCount free = 0;
};

// Asks the server on every call and keeps nothing, which is why Start can call it again after a
// drive change. The letter arrives as an unsigned byte, hence the local variable in between.
DriveState ReadDrives(std::int16_t index) {
    DriveState d;
    std::uint8_t letter = 0;
    NetMgtGetMirrorDrivesLetter(index, d.mask, letter, d.total, d.free);
    d.letter = static_cast<char>(letter);
    return d;
}

// Gives the drives as text in alphabetical order: 0x30 has bits 4 and 5 set and becomes "E: F:". A
// mask of zero gives an empty string.
std::string Letters(std::int32_t mask) {
    std::string text;
    for (int bit = 0; bit < 26; ++bit)
        if (mask & (1 << bit)) text += (text.empty() ? "" : " ") + std::string(1, static_cast<char>('A' + bit)) + ":";
    return text;
}

// Returns a pointer into the caller's vector, or null when nothing is being copied. The vector
// must outlive the pointer and stay unchanged, so never pass a temporary. With several copies the
// first in list order is returned.
const VolumeRecord* Copying(const std::vector<VolumeRecord>& volumes) {
    for (const auto& v : volumes)
        if (MirrorplexState(v) == "copying") return &v;
    return nullptr;
}

// Turns a nonzero answer to the start request into text. A code not listed here keeps its number
// in the message, so the user can still report it.
std::string StartRefusal(std::int16_t result) {
    switch (result) {
    case 1: return "Server is currently performing Mirrorplex operation. Try again after it has finished.";
    case 39: return "Not enough free disk space available. Try to change Mirrorplex drive letter or add another hard disk to your server.";
    case 135: return "Volume already Mirrorplexed.";
    case 183: return "Volume already exists.";
    default: return "Error " + std::to_string(result) + " occured while trying to Mirrorplex volume.";
    }
}

// Follows the copy until it ends; Ctrl-C leaves it running on the server.
void WaitForCopy(Context& c, const VolumeRecord& target) {
    const int interval = IntervalSeconds(c.args, kDefaultIntervalSeconds);
    Progress bar("Mirrorplex " + VolumeName(target));
    for (;;) {
        VolumeRecord now;
        NetMgtGetVolumeInfo(c.Index(), target.VolumeNumber, now);
        int percent = now.CopyProgress;
        // Tested before the bar is updated, so the bar is never given a negative percentage. An
        // emptied slot counts as failure too, because the volume being copied is no longer there.
        if (IsEmptySlot(now) || percent < 0) {
            bar.Done();
            c.out.Doc().Set("progress", percent);
            throw Refused("Mirrorplex process failed or aborted from another machine.", percent);
        }
        bar.Update(percent);
        // Two signs of success: progress reaches 100, or the volume is already held. The second
        // ends the wait even when the record shows less than 100, and 100 is reported in either
        // case.
        if (percent >= 100 || MirrorplexState(now) == "held") {
            bar.Done();
            c.out.Doc().Set("progress", 100);
            c.out.Text() << "Mirrorplex process completed.\n";
            return;
        }
        try {
            // The interval is in seconds and the sleep takes milliseconds, so 2 becomes 2000. Only
            // the sleep is inside the try: an error from the request above passes through without
            // the note that the copy goes on.
            SleepInterruptible(interval * 1000);
        } catch (const CliError&) {
            // The bar is closed before the note is written, so the two do not mix on the terminal.
            // The rethrow keeps the original error and its exit status.
            bar.Done();
            c.out.Note("the copy goes on on the server; nimbrel mirror " + c.session->ServerName() +
                       " abort stops it");
            throw;
        }
    }
}

// Reads the drives and the volume list once each, then builds the JSON document and the printed
// pairs from the same data, so both show the same state.
void Status(Context& c) {
    NoMoreWords(c.args, 2);
    DriveState d = ReadDrives(c.Index());
    // Must stay alive to the end of the function, because copying points into it.
    auto volumes = ReadVolumes(c.Index());
    const VolumeRecord* copying = Copying(volumes);
    Json held = Json::Array();
    std::string heldText;
    for (const auto& v : volumes)
        if (MirrorplexState(v) == "held") {
            held.Add(VolumeName(v));
            heldText += (heldText.empty() ? "" : " ") + VolumeName(v);
        }
    Json drives = Json::Array();
    // The JSON holds bare letters, "E" and "F", where the printed text has "E: F:".
    for (int bit = 0; bit < 26; ++bit)
        if (d.mask & (1 << bit)) drives.Add(std::string(1, static_cast<char>('A' + bit)));
    c.out.Doc().Set("drives", std::move(drives));
    c.out.Doc().Set("drive", d.letter ? Json(std::string(1, d.letter)) : Json());
    c.out.Doc().Set("totalBytes", d.total);
    c.out.Doc().Set("freeBytes", d.free);
    // Stays null when no copy runs. The key "copying" is set in either case, so a reader tests its
    // value and not its presence.
    Json run = Json();
    if (copying) {
        run = Json::Object();
        run.Set("volume", VolumeName(*copying));
        run.Set("number", copying->VolumeNumber);
        run.Set("progress", copying->CopyProgress);
    }
    c.out.Doc().Set("copying", std::move(run));
    c.out.Doc().Set("held", std::move(held));
    PrintPairs(c.out.Text(), {{"Mirrorplex drives", Letters(d.mask)},
                              {"Current drive", d.letter ? std::string(1, d.letter) + ":" : "-"},
                              {"Total", SizeText(d.total)},
                              {"Free", SizeText(d.free)},
                              {"Copying", copying ? VolumeName(*copying) + " " + std::to_string(copying->CopyProgress) + "%"
                                                  : "-"},
                              {"Held volumes", heldText.empty() ? "-" : heldText}});
}

// Checks the volume and the drive first, then changes the drive if needed, then starts the copy. A
// wrong argument therefore ends the call before anything on the server is changed.
void Start(Context& c) {
    const std::string& wanted = Word(c.args, 2, "VOLUME");
    NoMoreWords(c.args, 4);
    VolumeRecord v = FindVolume(c.Index(), wanted);
    const std::string name = VolumeName(v);
    // Needs role 1 and an empty Mirrorplex state; a volume that is copying or already held has a
    // state and is refused here.
    if (IsDosOrVirtual(v) || v.DriveRole != 1 || MirrorplexState(v) != "")
        throw UsageError("volume " + name + " cannot be Mirrorplexed (only a master CD volume not yet in the Mirrorplex)");
    if (c.args.words.size() > 3) {
        std::string drive = c.args.words[3];
        // "F:" becomes "F" and "f" is raised to "F" below. "FG:" has three characters, is left as
        // it is and fails the length test.
        if (drive.size() == 2 && drive[1] == ':') drive.pop_back();
        if (drive.size() != 1 || !std::isalpha(static_cast<unsigned char>(drive[0])))
            throw UsageError("DRIVE must be a letter such as F or F:, not '" + c.args.words[3] + "'");
        char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])));
        DriveState d = ReadDrives(c.Index());
        // The letter check above keeps the shift in range: F gives 5, so bit value 32 is tested.
        if ((d.mask & (1 << (letter - 'A'))) == 0)
            throw Refused(std::string(1, letter) + ": is not a Mirrorplex drive of this server (drives: " + Letters(d.mask) + ")");
        // The current drive belongs to the server and not to this copy, so a change also applies
        // to later starts without DRIVE. No request is sent when the letter is already current.
        if (letter != d.letter) {
            std::int16_t set = NetMgtSetMirrorDriveLetter(c.Index(), letter);
            if (set != 0)
                RefuseWith("Cannot set Mirrorplex drive letter.", set);
        }
    }
    // The result is judged only after the document is filled, so volume, number and drive are
    // recorded for a refused start as well.
    std::int16_t result = NetMgtMirrorVolume(c.Index(), v.VolumeNumber, kMirrorStart);
    c.out.Doc().Set("volume", name);
    c.out.Doc().Set("number", v.VolumeNumber);
    // Read again, because d exists only when DRIVE was given and still holds the letter from
    // before the change.
    c.out.Doc().Set("drive", std::string(1, ReadDrives(c.Index()).letter));
    if (result != 0) throw Refused("Cannot Mirrorplex volume " + name + ": " + StartRefusal(result), result);
    c.out.Text() << "Mirrorplex of volume " << name << " started\n";
    if (c.args.Flag("wait")) WaitForCopy(c, v);
}

// The cancel request needs a volume number, so the running copy is looked up in the volume list
// first. The user names no volume.
void Abort(Context& c) {
    NoMoreWords(c.args, 2);
    auto volumes = ReadVolumes(c.Index());
    const VolumeRecord* copying = Copying(volumes);
    if (!copying) throw Refused("no Mirrorplex is running on this server");
    // When Proceed answers false, the function returns with nothing sent. The planned request
    // repeats the call made below, so keep the two in step.
    if (!Proceed(c, "Abort the Mirrorplex copy of " + VolumeName(*copying) + " on " + c.session->ServerName() + " at " +
                        std::to_string(copying->CopyProgress) + "%? The copy made so far is lost.",
                 {{"NetMgtMirrorVolume", {{"server", c.session->ServerName()},
                                          {"volume", std::to_string(copying->VolumeNumber)},
                                          {"action", "cancel"}}}}))
        return;
    std::int16_t result = NetMgtMirrorVolume(c.Index(), copying->VolumeNumber, kMirrorCancel);
    c.out.Doc().Set("volume", VolumeName(*copying));
    if (result != 0) RefuseWith("Cannot abort the Mirrorplex process.", result);
    c.out.Text() << "Mirrorplex of volume " << VolumeName(*copying) << " aborted\n";
}

void RunMirror(Context& c) {
    const std::string& what = Word(c.args, 1, "status, start or abort");
    // Only abort asks a question, so the confirmation options are accepted for it alone. The check
    // stands before the login, so misuse is reported without contacting the server.
    ConfirmOptionsOnlyFor(c.args, what == "abort", "mirror " + what);
    // Must come before the dispatch: the three actions use the server index and the session that
    // the login sets up.
    Session& s = c.Login();
    c.out.Doc().Set("server", s.ServerName());
    c.out.Doc().Set("action", what);
    if (what == "status") Status(c);
    else if (what == "start") Start(c);
    else if (what == "abort") Abort(c);
    else throw UsageError("unknown '" + what + "': use status, start or abort");
}

}  // namespace

// Stands outside the unnamed namespace because AddVolumeVerbs in cli/verbs_volume.cpp declares and
// calls it.
void AddMirrorVerb(std::vector<Verb>& verbs) {
    verbs.push_back({"mirror", "Mirrorplex: status, start a copy, abort it",
                     "Usage: nimbrel mirror SERVER status\n"
                     "       nimbrel mirror SERVER start VOLUME [DRIVE] [--wait [--interval S]]\n"
                     "       nimbrel mirror SERVER abort [--yes|--dry-run]\n"
                     "Mirrorplex copies a CD volume to the server's hard disk.\n"
                     "  status  the Mirrorplex drives, the current one with its total and free bytes,\n"
                     "          the copy running and the volumes held\n"
                     "  start   copy VOLUME (a master CD volume) to DRIVE (a letter such as F; default\n"
                     "          the current Mirrorplex drive, which DRIVE changes). --wait follows\n"
                     "          the copy with a progress bar (plain lines when not on a terminal),\n"
                     "          polling every S seconds (default 2); Ctrl-C stops waiting and leaves\n"
                     "          the copy running\n"
                     "  abort   cancel the copy in progress\n",
                     RunMirror, true, "wait interval yes dry-run",
                     "  nimbrel mirror AURORA status\n" "  nimbrel mirror AURORA start REFLIB E --wait\n" "  nimbrel mirror AURORA abort --yes\n"});
}

}  // namespace nimbrel::cli
