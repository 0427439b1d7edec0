// volumes, volume, dismount, rename.
#include <algorithm>
#include <cctype>

#include "cli/cli_error.h"
#include "cli/confirm.h"
#include "cli/context.h"
#include "cli/describe.h"
#include "cli/interrupt.h"
#include "cli/jukebox_dialogs.h"
#include "cli/server_status.h"
#include "cli/volume_list.h"
#include "common/codepage.h"
#include "netmgt/server_requests.h"
#include "netmgt/jukebox_discs.h"
#include "netmgt/request.h"
#include "netmgt/volume_requests.h"

namespace nimbrel::cli {

namespace {

// Bounded walks of the per-call server cursors.
constexpr int kMaxVolumeUsers = 32767;
// Ends the loop in ShowTrustees even if the server keeps answering 0 and never reports an end.
constexpr int kMaxTrustees = 10000;
// A longer new name is cut to this length by RunRename before it is compared and sent.
constexpr std::size_t kVolumeNameLimit = 32;

// Asks for the path of a DOS volume only. Other types get an empty string, which saves one request
// per volume in a long list.
std::string PathOf(std::int16_t index, const VolumeRecord& v) {
    return DeviceTypeText(v.DeviceType) == "DOS" ? NetMgtGetVolumePath(index, v.VolumeNumber) : std::string();
}

// ---------------------------------------------------------------- volumes

void RunVolumes(Context& c) {
    NoMoreWords(c.args, 1);
    Session& s = c.Login();
    Table table{{"NO", "TYPE", "NAME", "DESCRIPTION"}, {}};
    Json list = Json::Array();
    for (const auto& v : ReadVolumes(s.Index())) {
        std::string path = PathOf(s.Index(), v);
        std::string description = Clean(VolumeDescription(v, path));
        // Only the printed description gets the percentage, as in "... 45%". VolumeJson works from
        // the record and the path and does not see this text.
        if (MirrorplexState(v) == "copying") description += " " + std::to_string(v.CopyProgress) + "%";
        table.rows.push_back({std::to_string(v.VolumeNumber), DeviceTypeText(v.DeviceType), VolumeName(v), description});
        list.Add(VolumeJson(v, path));
    }
    c.out.Doc().Set("server", s.ServerName());
    c.out.Doc().Set("volumes", std::move(list));
    table.Print(c.out.Text());
}

// ---------------------------------------------------------------- volume

std::vector<ConnectionRecord> VolumeUsers(std::int16_t index, std::int16_t volume) {
    std::vector<ConnectionRecord> users;
    // The number of users is asked once; the entries are then read by position, starting at 1.
    std::int16_t count = NetMgtGetVolumeUsersNo(index, volume);
    // The second condition matters at the top of the 16-bit range: with a count of 32767, i could
    // never exceed it and would wrap to a negative number. The highest position read is 32766.
    for (std::int16_t i = 1; i <= count && i < kMaxVolumeUsers; ++i) {
        CheckInterrupted();
        ConnectionRecord r;
        // An entry that cannot be read is left out, so the list may be shorter than the count.
        if (NetMgtGetVolumeUsersInfo(index, volume, i, r) == 0) users.push_back(r);
    }
    return users;
}

// Uses the same columns as the connections verb, but does not mark this workstation's own
// connection.
void ShowUsers(Context& c, const std::vector<ConnectionRecord>& users) {
    Table table{{"CONN", "USER", "TYPE", "STATUS", "NETWORK ADDRESS", "LOGIN TIME"}, {}};
    Json list = Json::Array();
    for (const auto& r : users) {
        table.rows.push_back({std::to_string(r.ConnectionNumber), Clean(r.UserName), ConnectionTypeText(r.ConnectionType),
                              ConnectionStatusText(r.ConnectionStatus), Clean(r.NetworkAddress), LoginTimeText(r)});
        Json j = Json::Object();
        j.Set("number", r.ConnectionNumber);
        j.Set("user", Clean(r.UserName));
        j.Set("type", ConnectionTypeText(r.ConnectionType));
        j.Set("status", ConnectionStatusText(r.ConnectionStatus));
        j.Set("networkAddress", Clean(r.NetworkAddress));
        j.Set("loginTime", LoginTimeText(r));
        list.Add(std::move(j));
    }
    c.out.Doc().Set("users", std::move(list));
    // Only the printed output has a sentence for the empty case; the JSON gets an empty list.
    if (users.empty()) c.out.Text() << "The volume is currently not in use.\n";
    else table.Print(c.out.Text());
}

// Walks the trustees of one path. The server keeps the position between reads, so no other trustee
// read may come in between.
void ShowTrustees(Context& c, const std::string& path) {
    Table table{{"TRUSTEE", "RIGHTS"}, {}};
    Json list = Json::Array();
    std::string name;
    std::int16_t rights = 0;
    // Sequence 1 selects the path; every further read answers the next trustee.
    std::int16_t result = NetMgtGetVolumeTrustees(c.Index(), path, 1, name, rights);
    // Any nonzero result ends the walk. If the very first read gives one, the table and the list
    // stay empty.
    for (int n = 0; result == 0 && n < kMaxTrustees; ++n) {
        CheckInterrupted();
        // The cast to an unsigned 16-bit type keeps the top bit from turning the mask negative: a
        // stored -1 is shown as 65535 in the JSON.
        table.rows.push_back({Clean(name), "0x" + Hex(static_cast<std::uint16_t>(rights))});
        Json j = Json::Object();
        j.Set("name", Clean(name));
        j.Set("rights", static_cast<std::uint16_t>(rights));
        list.Add(std::move(j));
        // Must be the last step of the body: it overwrites name and rights, and its result decides
        // whether the loop goes on.
        result = NetMgtGetVolumeTrustees(c.Index(), path, 0, name, rights);
    }
    c.out.Doc().Set("path", path);
    c.out.Doc().Set("trustees", std::move(list));
    table.Print(c.out.Text());
}

void RunVolume(Context& c) {
    const std::string& wanted = Word(c.args, 1, "volume NAME");
    // Without a third word the verb shows "info".
    std::string what = c.args.words.size() > 2 ? c.args.words[2] : "info";
    Session& s = c.Login();
    VolumeRecord v = FindVolume(s.Index(), wanted);
    c.out.Doc().Set("server", s.ServerName());
    if (what == "info") {
        NoMoreWords(c.args, 3);
        // Asked for every device type here, unlike in the volumes list, where PathOf asks only for
        // DOS volumes.
        std::string path = NetMgtGetVolumePath(s.Index(), v.VolumeNumber);
        std::int16_t users = NetMgtGetVolumeUsersNo(s.Index(), v.VolumeNumber);
        Json j = VolumeJson(v, path);
        j.Set("path", path);
        j.Set("users", users);
        c.out.Doc().Set("volume", std::move(j));
        // Three outcomes below: an empty state prints "-", "copying" gets its percentage added,
        // and any other state is printed as it is.
        std::string mirror = MirrorplexState(v);
        PrintPairs(c.out.Text(), {{"Volume", VolumeName(v)},
                                  {"Number", std::to_string(v.VolumeNumber)},
                                  {"Type", DeviceTypeText(v.DeviceType)},
                                  {"Description", Clean(VolumeDescription(v, path))},
                                  {"Path", path},
                                  {"Users", std::to_string(users)},
                                  {"Busy count", std::to_string(v.VolumeAux)},
                                  {"Mirrorplex", mirror.empty() ? "-" : mirror == "copying"
                                                                            ? "copying, " + std::to_string(v.CopyProgress) + "%"
                                                                            : mirror}});
    } else if (what == "path") {
        NoMoreWords(c.args, 3);
        std::string path = NetMgtGetVolumePath(s.Index(), v.VolumeNumber);
        c.out.Doc().Set("volume", VolumeName(v));
        c.out.Doc().Set("path", path);
        c.out.Text() << path << '\n';
    } else if (what == "users") {
        NoMoreWords(c.args, 3);
        c.out.Doc().Set("volume", VolumeName(v));
        ShowUsers(c, VolumeUsers(s.Index(), v.VolumeNumber));
    } else if (what == "trustees") {
        // One word more than the other actions allow, for the optional DIR.
        NoMoreWords(c.args, 4);
        // The trustee request takes the volume name and a directory, not the server path: volume
        // SYS with HOME\MARY gives SYS\HOME\MARY, and without DIR the name alone stands for the
        // root.
        std::string path = VolumeName(v);
        if (c.args.words.size() > 3) path += "\\" + c.args.words[3];
        c.out.Doc().Set("volume", VolumeName(v));
        ShowTrustees(c, path);
    } else {
        throw UsageError("unknown '" + what + "': use info, path, users or trustees");
    }
}

// ---------------------------------------------------------------- dismount

bool StillMounted(std::int16_t index, std::int16_t number) {
    VolumeRecord again;
    NetMgtGetVolumeInfo(index, number, again);
    return !IsEmptySlot(again);
}

// Refusals known before anything is sent (and before the question).
void CheckDismountable(Context& c, const VolumeRecord& v) {
    // Called twice for each volume: by RunDismount before the question, and by DismountOne just
    // before the request, since someone may have opened the volume while the question was waiting.
    const std::string name = VolumeName(v);
    if (IsDosOrVirtual(v))
        throw UsageError("volume " + name + " is a " + DeviceTypeText(v.DeviceType) + " volume and cannot be dismounted");
    if (NetMgtGetVolumeUsersNo(c.Index(), v.VolumeNumber) != 0)
        throw Refused("Cannot dismount volume '" + name + "' because it is being used.");
}

void DismountOne(Context& c, const VolumeRecord& v) {
    const std::string name = VolumeName(v);
    CheckDismountable(c, v);
    // A shelf number of 1 or more marks a disc that came from a jukebox; RunDismount uses the same
    // test to plan its requests.
    if (v.Shelf >= 1) {
        // A disc in a jukebox goes back to its shelf through the server's dialogs.
        std::int16_t result = NetMgtJBDismountVolume(c.Index(), v.JukeboxIndex + 1, v.Shelf, v.VolumeNumber);
        if (result != 0) RefuseWith("Dismount action failed.", result);
        // Has to run before the volume is checked below, because the disc goes back through these
        // dialogs.
        RelayJukeboxDialogs(c);
    } else {
        std::int16_t flag = 0;
        // Only kCheckFailed is taken as a refusal at this point. Whatever else the request
        // answers, the check after the branches decides.
        if (NetMgtDismountVolume(c.Index(), v.VolumeNumber, 0, flag) == kCheckFailed)
            RefuseWith("Dismount action failed.", kCheckFailed);
    }
    // The request's own answer does not tell a refusal; the volume list does.
    if (StillMounted(c.Index(), v.VolumeNumber))
        RefuseWith("Dismount action failed: volume " + name + " is still mounted.", LastServerStatus(c.Index()));
}

void RunDismount(Context& c) {
    // Called only for its check that at least one volume was named; the loop below reads the words
    // itself.
    Word(c.args, 1, "volume NAME");
    Session& s = c.Login();
    c.out.Doc().Set("server", s.ServerName());
    // Every volume found before the question; the question names them and their users.
    std::vector<VolumeRecord> volumes;
    std::vector<PlannedRequest> planned;
    std::string named;
    for (std::size_t n = 1; n < c.args.words.size(); ++n) {
        volumes.push_back(FindVolume(s.Index(), c.args.words[n]));
        // Points into the vector and is valid only until the next push_back, so it must not be
        // kept beyond this round.
        const VolumeRecord& v = volumes.back();
        CheckDismountable(c, v);
        const bool disc = v.Shelf >= 1;
        // Describes the request DismountOne will send, so both must choose alike. The record
        // counts jukeboxes from 0 and the request from 1: index 0 with shelf 4 is planned as
        // jukebox 1, shelf 4.
        planned.push_back({disc ? "NetMgtJBDismountVolume" : "NetMgtDismountVolume",
                           disc ? std::vector<std::pair<std::string, std::string>>{
                                      {"server", s.ServerName()}, {"jukebox", std::to_string(v.JukeboxIndex + 1)},
                                      {"shelf", std::to_string(v.Shelf)}, {"volume", std::to_string(v.VolumeNumber)}}
                                : std::vector<std::pair<std::string, std::string>>{
                                      {"server", s.ServerName()}, {"volume", std::to_string(v.VolumeNumber)}}});
        // Builds the list for the question, for example "REFLIB, ARCHIVE1 (back to shelf 4)".
        named += (named.empty() ? "" : ", ") + VolumeName(v) + (disc ? " (back to shelf " + std::to_string(v.Shelf) + ")" : "");
    }
    if (!Proceed(c, "Dismount " + named + " on " + s.ServerName() + "? Workstations lose the volume until it is mounted again.",
                 planned))
        return;
    Json done = Json::Array();
    // Stops at the first volume that fails, unlike the disconnect verb, which goes on with the
    // remaining numbers.
    for (const VolumeRecord& v : volumes) {
        CheckInterrupted();
        try {
            DismountOne(c, v);
        } catch (...) {
            // Records the volumes already dismounted before the error goes on, since they stay
            // dismounted. Moving the list is fine here, because the rethrow ends the function.
            c.out.Doc().Set("dismounted", std::move(done));
            throw;
        }
        done.Add(VolumeName(v));
        c.out.Text() << "volume " << VolumeName(v) << " dismounted\n";
    }
    c.out.Doc().Set("dismounted", std::move(done));
}

// ---------------------------------------------------------------- rename

std::string Upper(std::string text) {
    // The lambda takes an unsigned char because toupper is undefined for the negative values a
    // plain char can have.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char ch) { return std::toupper(ch); });
    return text;
}

// Brings the new name into its final form before the login, then checks the volume, then looks for
// the name among all volumes, and sends the rename last.
void RunRename(Context& c) {
    const std::string& wanted = Word(c.args, 1, "volume NAME");
    std::string newName = Word(c.args, 2, "NEW-NAME");
    NoMoreWords(c.args, 3);
    // The colon is cut before the length is checked: "newref:" ends as NEWREF, while "A:" leaves
    // one character and is refused.
    if (auto colon = newName.find(':'); colon != std::string::npos) newName.resize(colon);
    newName = Utf8Left(Upper(newName), kVolumeNameLimit);
    if (Utf8Length(newName) <= 1) throw UsageError("Volume name must contain more than one character.");
    Session& s = c.Login();
    VolumeRecord v = FindVolume(s.Index(), wanted);
    const std::string oldName = VolumeName(v);
    if (IsDosOrVirtual(v))
        throw UsageError("volume " + oldName + " is a " + DeviceTypeText(v.DeviceType) + " volume and cannot be renamed");
    // Users and the busy state are checked separately, so the message can tell which of the two
    // stands in the way.
    if (NetMgtGetVolumeUsersNo(s.Index(), v.VolumeNumber) != 0)
        throw Refused("Cannot rename volume '" + oldName + "' because it is being used.");
    // The same field that the volume verb prints as "Busy count".
    if (v.VolumeAux != 0 || MirrorplexState(v) == "copying")
        throw Refused("Cannot rename volume '" + oldName + "' while the server is busy with it.");
    // newName is already in upper case, so raising the other side makes the comparison ignore
    // case. The volume itself is in the list too, so giving it the name it already has is refused.
    for (const auto& other : ReadVolumes(s.Index()))
        if (Upper(VolumeName(other)) == newName)
            throw Refused("Volume name '" + newName + "' is already in use.");
    // Needed only as an output argument of the call; the return value alone decides here.
    std::string readBack;
    if (NetMgt_VolumeRenameAndCheck(s.Index(), v.VolumeNumber, newName, readBack) != 0)
        RefuseWith("Cannot rename volume " + oldName + ".", LastServerStatus(s.Index()));
    c.out.Doc().Set("server", s.ServerName());
    c.out.Doc().Set("volume", v.VolumeNumber);
    c.out.Doc().Set("oldName", oldName);
    c.out.Doc().Set("newName", newName);
    c.out.Text() << "volume " << oldName << " renamed to " << newName << '\n';
}

}  // namespace

// Defined in cli/verbs_mirror.cpp. It is declared outside the unnamed namespace, since inside it
// would name a different function, one without a definition.
void AddMirrorVerb(std::vector<Verb>& verbs);

// Adds the four verbs of this file and then mirror, so a caller gets all five with one call.
void AddVolumeVerbs(std::vector<Verb>& verbs) {
    verbs.push_back({"volumes", "the mounted volumes of a server",
                     "Usage: nimbrel volumes SERVER\n"
                     "List the mounted volumes: number, device type, name and description (the\n"
                     "path of a DOS volume; the unit and jukebox shelf, master or slave of a CD\n"
                     "volume; Mirrorplex state with its progress; (P) (I) (G) (R) flags).\n",
                     RunVolumes, true, "",
                     "  nimbrel volumes AURORA\n" "  nimbrel volumes AURORA --format tsv --no-headers | cut -f3\n"});
    // The rights in the help are bit values that add up: 65 is 64 + 1, file scan and read.
    verbs.push_back({"volume", "one volume: info, path, users or trustees",
                     "Usage: nimbrel volume SERVER VOLUME [info|path|users|trustees [DIR]]\n"
                     "VOLUME is a volume name (any case, colon optional) or number.\n"
                     "  info       number, type, description, path, users, busy count, Mirrorplex (default)\n"
                     "  path       the volume's path on the server\n"
                     "  users      the connections that have the volume in use\n"
                     "  trustees   the trustees of the volume's root, or of DIR below it, with their\n"
                     "             rights mask (1 read, 2 write, 4 open, 8 create, 16 erase,\n"
                     "             32 access control, 64 file scan, 128 modify)\n",
                     RunVolume, true, "",
                     "  nimbrel volume AURORA SYS\n" "  nimbrel volume AURORA REFLIB users\n" "  nimbrel volume AURORA SYS trustees HOME\\MARY\n"});
    // "answer" is listed for the jukebox dialogs, "yes" and "dry-run" for the question.
    verbs.push_back({"dismount", "dismount volumes",
                     "Usage: nimbrel dismount SERVER VOLUME... [--answer ok|cancel|retry]... [--yes|--dry-run]\n"
                     "Dismount each volume. A volume in use, a DOS volume and a virtual volume are\n"
                     "refused. A jukebox disc goes back to its shelf; the server's dialogs are shown\n"
                     "(see nimbrel jukebox --help for --answer). The volume list is read again to\n"
                     "confirm; a volume still mounted is a refusal (exit status 1).\n",
                     RunDismount, true, "answer yes dry-run",
                     "  nimbrel dismount AURORA REFLIB\n" "  nimbrel dismount AURORA ARCHIVE1 --answer ok --yes\n"});
    verbs.push_back({"rename", "rename a volume",
                     "Usage: nimbrel rename SERVER VOLUME NEW-NAME\n"
                     "Give a mounted CD volume a new name: upper case, the part before any colon,\n"
                     "at least two characters, not the name of another volume. A volume in use or\n"
                     "being copied is refused. The server confirms by reading the name back.\n",
                     RunRename, true, "",
                     "  nimbrel rename AURORA OLDREF NEWREF\n"});
    AddMirrorVerb(verbs);
}

}  // namespace nimbrel::cli
