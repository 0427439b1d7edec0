// Scenario parsing: JSON to ServerSpec, with every problem reported by place.
#include "server/scenario/scenario.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "common/error.h"
#include "server/engine/engine_state.h"

namespace nimbrel::sim {

namespace {

using nlohmann::json;

// Turns the JSON text of a scenario into a list of ServerSpec, or throws at the first problem with
// a message that names the source and the place. ParseScenario parses the whole text, wraps the
// root in a Node and calls ParseServer for each server, then compares the result with the servers
// already accepted. Node carries a JSON object with its place, so the type and range checks and
// their messages come from one spot. The section parsers fill one shared ServerSpec and look
// things up in what earlier ones stored, so their order is fixed. Fail is the common way out and
// does not return.
bool AllDigits(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)) != 0; });
}
// Gives true for an empty text, as all_of does, so callers test the length themselves. The cast to
// unsigned char is needed because isxdigit is undefined for negative values, which a plain char
// above 127 can have.
bool AllHexDigits(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)) != 0; });
}

const char* const kSource = "nimbrel-server scenario";

// Server names become folders of the shares root: nothing that walks out of
// it, splits it or cannot be a file name.
bool GoodServerName(const std::string& name) {
    // The dot is missing from this list, which keeps out "." and ".." as well as names with an
    // extension.
    static const std::string kOthers = "_-!#$%&'()@^{}~";
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char ch) {
        return std::isalnum(static_cast<unsigned char>(ch)) || kOthers.find(ch) != std::string::npos;
    });
}

// Whether a path of the scenario ("SYS:HOME\\X", "A/B") has a ".." part.
bool ClimbsUp(const std::string& path) {
    // Starts after the volume name, so in "SYS:..\\X" the first part compared is ".." and not
    // "SYS:..".
    std::size_t start = path.find(':') == std::string::npos ? 0 : path.find(':') + 1;
    while (start <= path.size()) {
        // Both kinds of slash separate parts, so a mixed path such as "A/..\\B" is caught too.
        std::size_t end = path.find_first_of("\\/", start);
        if (end == std::string::npos) end = path.size();
        // Compares the whole part, so "A..B" passes and only a part that is exactly ".." counts.
        // Setting start to end + 1 afterwards moves it past the size on the last part, which ends
        // the loop.
        if (path.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

// Builds "source: place: problem" and leaves out the place when it is empty, for instance
// "demo.json: servers[0].volumes[2].number: volume number used twice". Since it never returns,
// callers go on to use a value right after their check without an else branch.
[[noreturn]] void Fail(const std::string& file, const std::string& place, const std::string& problem) {
    throw RaisedError(EINVAL, kSource, file + ": " + (place.empty() ? "" : place + ": ") + problem);
}

// One JSON object being read, with its place for error messages.
class Node {
public:
    // Keeps references to the JSON value and the source name, so both must outlive the Node; only
    // the place is its own copy. The object check here means the other methods can look up keys
    // without testing the type again.
    Node(const json& j, std::string place, const std::string& file) : j_(j), place_(std::move(place)), file_(file) {
        if (!j_.is_object()) Fail(file_, place_, "expected an object");
    }

    // Every key must be one of these: a misspelt key is an error, not a default.
    void Allow(std::initializer_list<const char*> keys) const {
        // The lambda compares a std::string with a C string, so this tests the characters and not
        // the pointers.
        for (auto it = j_.begin(); it != j_.end(); ++it)
            if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return it.key() == k; }))
                Fail(file_, At(it.key()), "unknown key");
    }
    bool Has(const char* key) const { return j_.contains(key); }
    std::string At(const std::string& key) const { return place_.empty() ? key : place_ + "." + key; }
    const std::string& Place() const { return place_; }
    const std::string& File() const { return file_; }
    // Gives the value unchecked, for keys that may hold more than one type, such as "version" as a
    // number or a text. A missing key makes at() throw the library's own exception without a
    // place, so callers test Has first.
    const json& Raw(const char* key) const { return j_.at(key); }

    // The limit counts bytes, not characters on screen, and applies only to a text from the
    // scenario; the fallback is returned as it stands. The Has test must come first, because
    // operator[] on a constant JSON object requires the key to exist.
    std::string Text(const char* key, const std::string& fallback, std::size_t maxLength = 255) const {
        if (!Has(key)) return fallback;
        if (!j_[key].is_string()) Fail(file_, At(key), "expected a text");
        std::string text = j_[key].get<std::string>();
        if (text.size() > maxLength)
            Fail(file_, At(key), "longer than " + std::to_string(maxLength) + " characters");
        return text;
    }
    // Tells a missing key from an empty text: the first is reported at the object, the second at
    // the key itself. By the time Text is called the key is known to exist, so its empty fallback
    // is never used.
    std::string RequiredText(const char* key, std::size_t maxLength = 255) const {
        if (!Has(key)) Fail(file_, place_, std::string("missing \"") + key + "\"");
        std::string text = Text(key, "", maxLength);
        if (text.empty()) Fail(file_, At(key), "must not be empty");
        return text;
    }
    // Bounds are inclusive and do not apply to the fallback. Callers use this for required
    // numbers: they pass 0 with a lower bound of 1 and then test Has, so a missing key gets its
    // own message. A value written as 1.0 is a floating-point number to the library and is
    // refused.
    std::int64_t Number(const char* key, std::int64_t fallback, std::int64_t low, std::int64_t high) const {
        if (!Has(key)) return fallback;
        const json& v = j_[key];
        if (!v.is_number_integer()) Fail(file_, At(key), "expected a whole number");
        // Above the signed range the value would come back negative.
        if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
            Fail(file_, At(key), "must be between " + std::to_string(low) + " and " + std::to_string(high));
        const std::int64_t n = v.get<std::int64_t>();
        if (n < low || n > high)
            Fail(file_, At(key), "must be between " + std::to_string(low) + " and " + std::to_string(high));
        return n;
    }
    bool Flag(const char* key, bool fallback) const {
        if (!Has(key)) return fallback;
        if (!j_[key].is_boolean()) Fail(file_, At(key), "expected true or false");
        return j_[key].get<bool>();
    }
    // A missing key reads as an empty list, so callers can loop without a separate test. The
    // result is a reference, either into the parsed document or to the one static empty list, and
    // nothing is copied.
    const json& List(const char* key) const {
        static const json empty = json::array();
        if (!Has(key)) return empty;
        if (!j_[key].is_array()) Fail(file_, At(key), "expected a list");
        return j_[key];
    }
    // Checks element by element so that the message can name the index, as in "groups[1]". Empty
    // texts and repeats are passed on; callers that mind them must check.
    std::vector<std::string> Texts(const char* key) const {
        std::vector<std::string> out;
        const json& list = List(key);
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (!list[i].is_string()) Fail(file_, At(key) + "[" + std::to_string(i) + "]", "expected a text");
            out.push_back(list[i].get<std::string>());
        }
        return out;
    }
    // The new Node refers into the same document and extends the place, so "ip" under servers[0]
    // reports as "servers[0].ip". The key must exist, and the constructor refuses a value that is
    // not an object.
    Node Child(const char* key) const { return Node(j_.at(key), At(key), file_); }
    // Meant to follow a List call on the same key, which has established that the value is a list
    // and supplies the bound for i.
    Node Item(const char* key, std::size_t i) const {
        return Node(j_.at(key).at(i), At(key) + "[" + std::to_string(i) + "]", file_);
    }

private:
    const json& j_;
    std::string place_;
    const std::string& file_;
};

// Cuts the text at the dots, one part for each pass. An absent key gives the fallback, while a
// present but malformed text is an error and never falls back.
std::array<std::uint8_t, 4> ParseIp(const Node& n, const char* key, std::array<std::uint8_t, 4> fallback) {
    if (!n.Has(key)) return fallback;
    const std::string text = n.Text(key, "");
    std::array<std::uint8_t, 4> out{};
    std::size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        std::size_t end = text.find('.', pos);
        // The first three parts must be followed by a dot and the fourth must not, so "1.2.3"
        // fails on the third pass and "1.2.3.4.5" on the fourth.
        if ((i < 3) != (end != std::string::npos)) Fail(n.File(), n.At(key), "expected an address a.b.c.d");
        const std::string part = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        // The order matters: AllDigits accepts an empty text and std::stoi throws on one, so
        // emptiness is tested first. With at most three digits stoi cannot overflow.
        if (part.empty() || part.size() > 3 || !AllDigits(part) || std::stoi(part) > 255)
            Fail(n.File(), n.At(key), "expected an address a.b.c.d");
        out[i] = static_cast<std::uint8_t>(std::stoi(part));
        // After the fourth part end is npos and this wraps to 0, which does no harm because the
        // loop is over.
        pos = end + 1;
    }
    return out;
}

// Versions are held as one number of four digits. "4.10c" gives 4000 + 100 + 0 + 3 = 4103, which
// is also the default, and "3.50" gives 3500. A scenario may write the number directly, within
// 1000 to 9999.
std::uint16_t ParseVersion(const Node& n) {
    if (!n.Has("version")) return 4103;
    const json& v = n.Raw("version");
    if (v.is_number_integer()) return static_cast<std::uint16_t>(n.Number("version", 0, 1000, 9999));
    // "4.10c": major, two digits, optional sub-release letter.
    const std::string text = n.Text("version", "");
    // The length is tested first, so the indexes 0 to 3 exist, and text[4] is read only when there
    // are five characters. Letters stop at "i" because they fill the last decimal digit, 1 to 9.
    const bool ok = text.size() >= 4 && text.size() <= 5 && std::isdigit(static_cast<unsigned char>(text[0])) &&
                    text[1] == '.' && std::isdigit(static_cast<unsigned char>(text[2])) &&
                    std::isdigit(static_cast<unsigned char>(text[3])) &&
                    (text.size() == 4 || (text[4] >= 'a' && text[4] <= 'i'));
    if (!ok) Fail(n.File(), n.At("version"), "expected a version such as \"4.10c\" or 4103");
    int number = (text[0] - '0') * 1000 + (text[2] - '0') * 100 + (text[3] - '0') * 10;
    if (text.size() == 5) number += text[4] - 'a' + 1;
    return static_cast<std::uint16_t>(number);
}

// Accepts a name in any case or the number itself. The number path allows types that have no name
// in the table, as long as they fit 16 bits. Without the key the volume is a CD-ROM, type 2.
std::uint16_t ParseDeviceType(const Node& n) {
    static const std::map<std::string, std::uint16_t> names = {
        {"DOS", 1}, {"CD-ROM", 2}, {"VIRTUAL", 4}, {"PD", 8}, {"CDR", 16}, {"WORM", 22}, {"OPTICAL", 32}};
    if (!n.Has("type")) return 2;
    if (n.Raw("type").is_number_integer()) return static_cast<std::uint16_t>(n.Number("type", 2, 0, 0xFFFF));
    auto it = names.find(Upper(n.Text("type", "")));
    if (it == names.end()) Fail(n.File(), n.At("type"), "unknown volume type (DOS, CD-ROM, Virtual, PD, CDR, WORM, OPTICAL)");
    return it->second;
}

// A missing key means NetWare and Microsoft, whereas an empty list is accepted and gives no bits
// at all. Repeated names do no harm, as the bits are combined with OR.
std::uint16_t ParseProtocols(const Node& n) {
    if (!n.Has("protocols")) return kProtocolBitNetWare | kProtocolBitMicrosoft;
    std::uint16_t bits = 0;
    for (const auto& p : n.Texts("protocols")) {
        const std::string u = Upper(p);
        if (u == "NETWARE") bits |= kProtocolBitNetWare;
        else if (u == "MICROSOFT") bits |= kProtocolBitMicrosoft;
        else if (u == "WEB") bits |= kProtocolBitWeb;
        else Fail(n.File(), n.At("protocols"), "unknown protocol \"" + p + "\" (NetWare, Microsoft, Web)");
    }
    return bits;
}

// The key is required, since ParseScenario uses the address to tell servers apart. Two digits make
// one byte in reading order, so "00A0C9100001" becomes 00 A0 C9 10 00 01. The length and digit
// checks ensure that stoi always has two hexadecimal digits to read.
std::array<std::uint8_t, 6> ParseEthernet(const Node& n) {
    const std::string text = n.RequiredText("ethernet");
    std::array<std::uint8_t, 6> out{};
    if (text.size() != 12 || !AllHexDigits(text))
        Fail(n.File(), n.At("ethernet"), "expected 12 hexadecimal digits");
    for (int i = 0; i < 6; ++i) out[i] = static_cast<std::uint8_t>(std::stoi(text.substr(2 * i, 2), nullptr, 16));
    return out;
}

LoginTime ParseLoginTime(const Node& n) {
    LoginTime t;
    const std::string text = n.Text("loginTime", "2026-01-05 08:00:00");
    int y, mo, d, h, mi, s;
    char tail;
    // Six conversions must succeed and the seventh must fail: any character after the seconds
    // lands in tail, raises the count to 7 and is refused. The count is tested first because the
    // variables have no value until sscanf has filled them.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6 || mo < 1 ||
        mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59)
        Fail(n.File(), n.At("loginTime"), "expected \"YYYY-MM-DD hh:mm:ss\"");
    t.year = static_cast<std::uint16_t>(y);
    t.month = static_cast<std::uint16_t>(mo);
    t.day = static_cast<std::uint16_t>(d);
    t.hour = static_cast<std::uint16_t>(h);
    t.minute = static_cast<std::uint16_t>(mi);
    t.second = static_cast<std::uint16_t>(s);
    return t;
}

// Reads the volumes and puts those that live in a jukebox onto their shelves. It needs
// spec.jukeboxes complete, with the shelves sized and the spare discs placed, as it checks against
// them and changes them.
void ParseVolumes(const Node& server, ServerSpec& spec) {
    const json& list = server.List("volumes");
    for (std::size_t i = 0; i < list.size(); ++i) {
        Node n = server.Item("volumes", i);
        n.Allow({"number", "name", "type", "flags", "master", "masterUnit", "unit", "jukebox", "shelf", "busy",
                 "mounted", "path", "sizeMb"});
        Volume v;
        v.number = static_cast<std::uint16_t>(n.Number("number", 0, 1, 0x7FFF));
        if (!n.Has("number")) Fail(n.File(), n.Place(), "missing \"number\"");
        // Stored in upper case, so the duplicate test below and the later path lookups can compare
        // exactly. The colon is refused because it ends the volume part of a path such as
        // "SYS:PUBLIC".
        v.name = Upper(n.RequiredText("name", 15));
        if (v.name.find_first_of(":\\/ ") != std::string::npos) Fail(n.File(), n.At("name"), "a volume name has no ':', '\\', '/' or blank");
        v.deviceType = ParseDeviceType(n);
        v.flags = static_cast<std::uint16_t>(n.Number("flags", 0, 0, 0xFFFF));
        v.driveRole = n.Flag("master", true) ? 1 : 0;
        v.masterUnit = static_cast<std::uint16_t>(n.Number("masterUnit", 0, 0, 0xFFFF));
        v.unit = static_cast<std::uint16_t>(n.Number("unit", v.number, 0, 0xFFFF));
        const auto jukebox = n.Number("jukebox", 0, 0, 0xFFFF);
        v.shelf = static_cast<std::uint16_t>(n.Number("shelf", 0, 0, 0xFFFF));
        // Zero stands for "not in a jukebox" in both numbers, so one without the other is an
        // error. This also refuses an explicit shelf 0 beside a real jukebox.
        if ((jukebox == 0) != (v.shelf == 0)) Fail(n.File(), n.Place(), "\"jukebox\" and \"shelf\" go together");
        // The scenario counts jukeboxes from 1 and the spec from 0. Index 0 therefore means the
        // first jukebox or none at all; only shelf, which is 0 outside a jukebox, tells the two
        // apart.
        v.jukeboxIndex = static_cast<std::uint16_t>(jukebox == 0 ? 0 : jukebox - 1);
        v.aux = static_cast<std::uint16_t>(n.Number("busy", 0, 0, 0xFFFF));
        v.mounted = n.Flag("mounted", true);
        v.path = n.Text("path", "");
        v.sizeMb = static_cast<std::uint32_t>(n.Number("sizeMb", 0, 0, 1 << 20));
        for (const auto& other : spec.volumes) {
            if (other.number == v.number) Fail(n.File(), n.At("number"), "volume number used twice");
            if (other.name == v.name) Fail(n.File(), n.At("name"), "volume name used twice");
        }
        if (jukebox != 0) {
            if (jukebox > static_cast<std::int64_t>(spec.jukeboxes.size()))
                Fail(n.File(), n.At("jukebox"), "no such jukebox");
            // Both numbers are checked before they are used as indexes. PATENTS with jukebox 2 and
            // shelf 3 ends up in jukeboxes[1].shelves[2].
            Jukebox& jb = spec.jukeboxes[jukebox - 1];
            if (v.shelf > jb.shelves.size()) Fail(n.File(), n.At("shelf"), "no such shelf");
            JukeboxShelf& shelf = jb.shelves[v.shelf - 1];
            // Catches two volumes on one shelf and also a volume on a shelf that the "discs" list
            // has already filled.
            if (shelf.hasDisc) Fail(n.File(), n.At("shelf"), "shelf already holds a disc");
            shelf.hasDisc = true;
            shelf.discName = v.name;
            // An unmounted volume still occupies its shelf by name, but the shelf's volume number
            // stays 0.
            shelf.volumeNumber = v.mounted ? v.number : 0;
        }
        spec.volumes.push_back(v);
    }
}

// Builds each jukebox with its drives, its shelves and the discs that belong to no volume. The
// number of shelves is read before the drives, the discs and the scan errors, since it is the
// upper bound for their shelf numbers.
void ParseJukeboxes(const Node& server, ServerSpec& spec) {
    const json& list = server.List("jukeboxes");
    for (std::size_t i = 0; i < list.size(); ++i) {
        Node n = server.Item("jukeboxes", i);
        n.Allow({"serial", "identificationA", "identificationB", "changerKind", "changerAddress", "drives", "shelves",
                 "discs", "scanErrors", "mailSlot"});
        Jukebox jb;
        jb.serial = static_cast<std::int32_t>(n.Number("serial", -1, INT32_MIN, INT32_MAX));
        jb.identificationA = n.Text("identificationA", "", 16);
        jb.identificationB = n.Text("identificationB", "", 16);
        jb.changerKind = static_cast<std::uint32_t>(n.Number("changerKind", 0, 0, 0xFFFFFFFFLL));
        const json& address = n.List("changerAddress");
        if (address.size() > 3) Fail(n.File(), n.At("changerAddress"), "at most three numbers");
        for (std::size_t k = 0; k < address.size(); ++k) {
            // The value is read as 64 bits before the range test, so a large one cannot be cut
            // down into range. One above the signed range comes out negative and is refused by the
            // first comparison.
            if (!address[k].is_number_integer() || address[k].get<std::int64_t>() < 0 || address[k].get<std::int64_t>() > 0xFFFF)
                Fail(n.File(), n.At("changerAddress") + "[" + std::to_string(k) + "]", "expected a number 0 to 65535");
            jb.changerAddress[k] = address[k].get<std::uint16_t>();
        }
        const auto shelves = n.Number("shelves", 0, 1, 2000);
        // Without the key Number returns 0, which is below the allowed minimum, so this test must
        // stand before the resize or the jukebox would have no shelves.
        if (!n.Has("shelves")) Fail(n.File(), n.Place(), "missing \"shelves\"");
        jb.shelves.resize(static_cast<std::size_t>(shelves));
        const json& drives = n.List("drives");
        if (drives.empty() || drives.size() > 8) Fail(n.File(), n.At("drives"), "a jukebox has 1 to 8 drives");
        for (std::size_t k = 0; k < drives.size(); ++k) {
            Node d = n.Item("drives", k);
            d.Allow({"board", "scsiId", "lun", "loadedShelf"});
            JukeboxDrive drive;
            drive.board = static_cast<std::uint16_t>(d.Number("board", 0, 0, 0xFF));
            drive.scsiId = static_cast<std::uint16_t>(d.Number("scsiId", 0, 0, 0xFF));
            drive.lun = static_cast<std::uint16_t>(d.Number("lun", 0, 0, 0xFF));
            drive.loadedShelf = static_cast<std::uint16_t>(d.Number("loadedShelf", 0, 0, shelves));
            jb.drives.push_back(drive);
        }
        // Discs on shelves that hold no mounted volume: {"shelf": "name"}.
        if (n.Has("discs")) {
            Node discs = n.Child("discs");
            for (auto it = n.Raw("discs").begin(); it != n.Raw("discs").end(); ++it) {
                const std::string place = discs.At(it.key());
                char* end = nullptr;
                // JSON keys are texts, so the shelf number has to be converted. Trailing
                // characters leave *end nonzero, and an empty key converts to 0 and fails the
                // lower bound. Shelves count from 1, hence the shelf - 1 below.
                const long shelf = std::strtol(it.key().c_str(), &end, 10);
                if (*end != 0 || shelf < 1 || shelf > shelves) Fail(n.File(), place, "no such shelf");
                if (!it.value().is_string()) Fail(n.File(), place, "expected a disc name");
                jb.shelves[shelf - 1].hasDisc = true;
                jb.shelves[shelf - 1].discName = Upper(it.value().get<std::string>());
            }
        }
        if (n.Has("scanErrors")) {
            Node errors = n.Child("scanErrors");
            for (auto it = n.Raw("scanErrors").begin(); it != n.Raw("scanErrors").end(); ++it) {
                const std::string place = errors.At(it.key());
                char* end = nullptr;
                const long shelf = std::strtol(it.key().c_str(), &end, 10);
                if (*end != 0 || shelf < 1 || shelf > shelves) Fail(n.File(), place, "no such shelf");
                const json& code = it.value();
                // Read whole before any check: a 64-bit value must not be narrowed into range.
                const bool whole = code.is_number_integer() &&
                                   !(code.is_number_unsigned() && code.get<std::uint64_t>() > 254);
                // A value that is no whole number, or is too large, becomes 0 here and so fails
                // the same range test as a real 0, which leaves one message for all these cases.
                const std::int64_t value = whole ? code.get<std::int64_t>() : 0;
                if (value < 1 || value > 254 || value == 4 || value == 10)
                    Fail(n.File(), place, "an error code is 1 to 254, not 4 or 10");
                jb.shelves[shelf - 1].scanError = static_cast<std::uint8_t>(value);
            }
        }
        for (auto& name : n.Texts("mailSlot")) jb.mailSlot.push_back(Upper(name));
        spec.jukeboxes.push_back(std::move(jb));
    }
}

// Without the key the Mirrorplex fields of the spec keep their initial values. With it, at least
// one drive is needed, because the main letter must be found among the drives.
void ParseMirrorplex(const Node& server, ServerSpec& spec) {
    if (!server.Has("mirrorplex")) return;
    Node n = server.Child("mirrorplex");
    n.Allow({"letter", "durationMs", "drives"});
    spec.mirrorDurationMs = n.Number("durationMs", 60000, 1, 24LL * 3600 * 1000);
    const json& drives = n.List("drives");
    for (std::size_t k = 0; k < drives.size(); ++k) {
        Node d = n.Item("drives", k);
        d.Allow({"letter", "sectorsPerCluster", "bytesPerSector", "freeClusters", "totalClusters", "copies"});
        MirrorDrive drive;
        const std::string letter = Upper(d.RequiredText("letter", 1));
        if (letter[0] < 'A' || letter[0] > 'Z') Fail(d.File(), d.At("letter"), "expected a drive letter A to Z");
        drive.letter = letter[0];
        drive.sectorsPerCluster = static_cast<std::uint32_t>(d.Number("sectorsPerCluster", 8, 1, 128));
        drive.bytesPerSector = static_cast<std::uint32_t>(d.Number("bytesPerSector", 512, 128, 4096));
        drive.totalClusters = static_cast<std::uint32_t>(d.Number("totalClusters", 0, 0, 0xFFFFFFFFLL));
        // The total is read first because it is the upper bound for the free clusters. If the
        // total is left out it is 0, and any free count above 0 is refused.
        drive.freeClusters = static_cast<std::uint32_t>(d.Number("freeClusters", 0, 0, drive.totalClusters));
        for (auto& name : d.Texts("copies")) drive.copies.push_back(Upper(name));
        for (const auto& other : spec.mirrorDrives)
            if (other.letter == drive.letter) Fail(d.File(), d.At("letter"), "drive letter used twice");
        spec.mirrorDrives.push_back(drive);
    }
    // Read after the loop, since it can be checked only once all drives are known. RequiredText
    // ensures one character, so letter[0] exists.
    const std::string letter = Upper(n.RequiredText("letter", 1));
    if (std::none_of(spec.mirrorDrives.begin(), spec.mirrorDrives.end(), [&](auto& d) { return d.letter == letter[0]; }))
        Fail(n.File(), n.At("letter"), "not one of the Mirrorplex drives");
    spec.mirrorLetter = letter[0];
}

// Returns 0 for "not found", which cannot clash with a real id because ParseObjects starts at
// 0x01000001. The type is part of the search, so a user and a group may share a name.
std::uint32_t ObjectIdOf(const ServerSpec& spec, const std::string& name, std::uint16_t type) {
    for (const auto& o : spec.objects)
        if (o.type == type && SameName(o.name, name)) return o.id;
    return 0;
}

// Stores the text in blocks of 128 bytes filled up with zeros, always with at least one zero
// behind it: 127 characters take 128 bytes, and 128 would take 256. Callers here limit their texts
// to 127, so they get a single block.
void SetItem(DbObject& o, const std::string& property, const std::string& text) {
    Property& p = o.properties[property];
    p.value.assign(((text.size() / 128) + 1) * 128, 0);
    std::copy(text.begin(), text.end(), p.value.begin());
}

// Takes either a plain password or a salt with its hash. Giving only one of the pair fails in
// RequiredText. With none of the keys the object's password fields are left as they were, as for
// GUEST in the default scenario.
void ParsePassword(const Node& n, DbObject& user) {
    if (n.Has("password") && (n.Has("passwordHash") || n.Has("passwordSalt")))
        Fail(n.File(), n.Place(), "give \"password\" or \"passwordSalt\" with \"passwordHash\", not both");
    if (n.Has("password")) {
        SetPassword(user, n.Text("password", "", 32));
    } else if (n.Has("passwordHash") || n.Has("passwordSalt")) {
        user.passwordSalt = n.RequiredText("passwordSalt", 64);
        user.passwordHash = n.RequiredText("passwordHash", 64);
        if (user.passwordHash.size() != 64 || !AllHexDigits(user.passwordHash))
            Fail(n.File(), n.At("passwordHash"), "expected 64 hexadecimal digits");
    }
}

// Works in passes: groups, users, then memberships and supervisor equivalence, and trustees last.
// Ids come from one counter, so they are unique across groups and users. The volumes must be in
// the spec already, as trustee paths are checked against them.
void ParseObjects(const Node& server, ServerSpec& spec) {
    std::uint32_t nextId = 0x01000001;
    const json& groups = server.List("groups");
    for (std::size_t i = 0; i < groups.size(); ++i) {
        Node n = server.Item("groups", i);
        n.Allow({"name", "fullName"});
        DbObject g;
        g.name = Upper(n.RequiredText("name", 47));
        g.type = kObjectGroup;
        if (ObjectIdOf(spec, g.name, kObjectGroup)) Fail(n.File(), n.At("name"), "group defined twice");
        g.id = nextId++;
        if (n.Has("fullName")) SetItem(g, "IDENTIFICATION", n.Text("fullName", "", 127));
        g.properties["GROUP_MEMBERS"].isSet = true;
        g.properties["GROUP_MEMBERS"].flags = 2;
        spec.objects.push_back(std::move(g));
    }
    const json& users = server.List("users");
    // Holds indexes into spec.objects instead of pointers, since the vector may move its elements
    // while it grows. Links are made only after the last object has been added.
    std::vector<std::pair<std::size_t, std::vector<std::string>>> memberships;
    std::vector<std::size_t> supervisors;
    for (std::size_t i = 0; i < users.size(); ++i) {
        Node n = server.Item("users", i);
        n.Allow({"name", "fullName", "password", "passwordSalt", "passwordHash", "homeDirectory", "supervisorEquivalent",
                 "groups"});
        DbObject u;
        u.name = Upper(n.RequiredText("name", 47));
        u.type = kObjectUser;
        if (ObjectIdOf(spec, u.name, kObjectUser)) Fail(n.File(), n.At("name"), "user defined twice");
        u.id = nextId++;
        if (n.Has("fullName")) SetItem(u, "IDENTIFICATION", n.Text("fullName", "", 127));
        const std::string home = n.Text("homeDirectory", "", 127);
        if (ClimbsUp(home)) Fail(n.File(), n.At("homeDirectory"), "a home directory has no \"..\" parts");
        if (!home.empty()) {
            SetItem(u, "HOMEDIRPATH", home);
            // Home folders on SYS exist as real folders of the share.
            const std::string path = NormalisePath(home);
            // A bare "SYS:" has four characters and names the root of the volume, so it adds no
            // folder. For a longer path the part after the colon is kept, with forward slashes for
            // the file system.
            if (path.rfind("SYS:", 0) == 0 && path.size() > 4) {
                std::string folder = path.substr(4);
                std::replace(folder.begin(), folder.end(), '\\', '/');
                spec.directories.push_back(folder);
            }
        }
        ParsePassword(n, u);
        for (const char* set : {"GROUPS_I'M_IN", "SECURITY_EQUALS"}) {
            u.properties[set].isSet = true;
            u.properties[set].flags = 2;
        }
        // The current size is the index the user will have once it is pushed below, so this and
        // the next line must come before the push. An entry is made for each user, even without
        // groups, so position k here equals the user's position in the scenario and serves in the
        // error message.
        memberships.push_back({spec.objects.size(), n.Texts("groups")});
        if (n.Flag("supervisorEquivalent", false)) supervisors.push_back(spec.objects.size());
        spec.objects.push_back(std::move(u));
    }
    // SUPERVISOR exists on every server; the scenario may give its password.
    std::uint32_t supervisorId = ObjectIdOf(spec, "SUPERVISOR", kObjectUser);
    // Reached when the scenario does not list the account. It must be added before the links are
    // made, because supervisorId goes into SECURITY_EQUALS of the equivalent users.
    if (supervisorId == 0) {
        DbObject sup;
        sup.name = "SUPERVISOR";
        sup.type = kObjectUser;
        sup.id = supervisorId = nextId++;
        spec.objects.push_back(std::move(sup));
    }
    for (std::size_t k = 0; k < memberships.size(); ++k) {
        const std::size_t userIndex = memberships[k].first;
        for (std::size_t g = 0; g < memberships[k].second.size(); ++g) {
            const std::string& group = memberships[k].second[g];
            const std::uint32_t groupId = ObjectIdOf(spec, group, kObjectGroup);
            if (groupId == 0)
                Fail(server.File(), server.At("users") + "[" + std::to_string(k) + "].groups[" + std::to_string(g) + "]",
                     "no group \"" + group + "\"");
            DbObject& user = spec.objects[userIndex];
            // Membership is recorded on both sides, the group's id in the user and the user's id
            // in the group. Code that changes one list has to change the other.
            user.properties["GROUPS_I'M_IN"].ids.push_back(groupId);
            for (auto& o : spec.objects)
                if (o.id == groupId) o.properties["GROUP_MEMBERS"].ids.push_back(user.id);
        }
    }
    for (std::size_t index : supervisors) spec.objects[index].properties["SECURITY_EQUALS"].ids.push_back(supervisorId);

    const json& trustees = server.List("trustees");
    for (std::size_t i = 0; i < trustees.size(); ++i) {
        Node n = server.Item("trustees", i);
        n.Allow({"user", "group", "path", "rights"});
        // True when both keys are present and also when neither is, so exactly one gets through.
        if (n.Has("user") == n.Has("group")) Fail(n.File(), n.Place(), "give either \"user\" or \"group\"");
        const bool isUser = n.Has("user");
        const std::string name = n.Text(isUser ? "user" : "group", "");
        Trustee t;
        t.objectId = ObjectIdOf(spec, name, isUser ? kObjectUser : kObjectGroup);
        if (t.objectId == 0) Fail(n.File(), n.At(isUser ? "user" : "group"), "no such " + std::string(isUser ? "user" : "group"));
        t.path = NormalisePath(n.RequiredText("path", 47));
        // The comparison with the volume names is exact, and those are in upper case, so it relies
        // on NormalisePath giving the same case. An empty result from NormalisePath is refused by
        // the next line.
        const std::string volume = t.path.substr(0, t.path.find(':'));
        if (t.path.empty() || std::none_of(spec.volumes.begin(), spec.volumes.end(), [&](auto& v) { return v.name == volume; }))
            Fail(n.File(), n.At("path"), "not a path on a volume of this server");
        t.rights = static_cast<std::uint16_t>(n.Number("rights", 0, 0, 0x1FF));
        spec.trustees.push_back(t);
    }
}

// Creates sessions that exist from the start. It needs maxUsers as the upper bound for connection
// numbers, and the volumes and users for its lookups. SUPERVISOR can always be named, since
// ParseObjects has made sure it exists.
void ParseConnections(const Node& server, ServerSpec& spec) {
    const json& list = server.List("connections");
    for (std::size_t i = 0; i < list.size(); ++i) {
        Node n = server.Item("connections", i);
        n.Allow({"number", "user", "address", "type", "loginTime", "volumes"});
        Session s;
        if (!n.Has("number")) Fail(n.File(), n.Place(), "missing \"number\"");
        s.connectionNumber = static_cast<std::uint32_t>(n.Number("number", 0, 1, spec.maxUsers));
        s.userName = Upper(n.RequiredText("user", 47));
        if (!ObjectIdOf(spec, s.userName, kObjectUser)) Fail(n.File(), n.At("user"), "no such user");
        s.networkAddress = n.Text("address", "", 31);
        const std::string type = Upper(n.Text("type", "NetWare"));
        if (type != "NETWARE" && type != "MICROSOFT") Fail(n.File(), n.At("type"), "expected \"NetWare\" or \"Microsoft\"");
        s.type = type == "MICROSOFT" ? kSessionMicrosoft : kSessionNetWare;
        s.loginTime = ParseLoginTime(n);
        const auto volumes = n.Texts("volumes");
        for (std::size_t k = 0; k < volumes.size(); ++k) {
            auto v = std::find_if(spec.volumes.begin(), spec.volumes.end(), [&](auto& v) { return SameName(v.name, volumes[k]); });
            if (v == spec.volumes.end()) Fail(n.File(), n.At("volumes") + "[" + std::to_string(k) + "]", "no such volume");
            // Keeps the volume's number instead of its position in the list; for SYS, number 1,
            // that is 1 although its index is 0.
            s.volumesInUse.push_back(v->number);
        }
        for (const auto& other : spec.sessions)
            if (other.connectionNumber == s.connectionNumber) Fail(n.File(), n.At("number"), "connection number used twice");
        spec.sessions.push_back(std::move(s));
    }
}

// Needs screensText and the jukeboxes to be set. A server without a jukebox may have any text
// here. The equals sign is part of the key, so a "Line10=" entry does not pass for "Line1=".
void CheckScreens(const Node& server, const ServerSpec& spec) {
    if (spec.jukeboxes.empty()) return;
    const std::string text = Upper(spec.screensText);
    for (int d = 1; d <= 9; ++d) {
        const std::string key = "LINE" + std::to_string(d) + "=";
        bool found = text.rfind(key, 0) == 0 || text.find("\n" + key) != std::string::npos;
        if (!found) Fail(server.File(), server.At("screens"), "the jukebox dialogs need a \"Line" + std::to_string(d) + "\" entry");
    }
}

// Reads one server; whatever is left out gets a default, apart from the name and the Ethernet
// address, which are required. The later sections receive the same spec, so simple values they use
// as bounds, such as maxUsers, are read before them.
ServerSpec ParseServer(const Node& n) {
    n.Allow({"name", "netWareName", "microsoftName", "domain", "netWareSecurityServer", "microsoftSecurityServer",
             "ipxAddress", "version", "features", "protocols", "maxVolumes", "maxUsers", "cacheSize", "cacheReads",
             "cacheHits", "extendedInfo", "statusLines", "upTimeMs", "ip", "ethernet", "datagramVersion", "volumes",
             "jukeboxes", "mirrorplex", "users", "groups", "trustees", "connections", "screens", "directories",
             "timing"});
    ServerSpec spec;
    spec.name = Upper(n.RequiredText("name", 47));
    spec.protocols = ParseProtocols(n);
    const bool netWare = spec.protocols & kProtocolBitNetWare;
    const bool microsoft = spec.protocols & kProtocolBitMicrosoft;
    // The name for a protocol defaults to the server's own name if the protocol is on and is empty
    // otherwise. A name given outright is kept even when its protocol is off, and so it still
    // takes part in the checks.
    spec.netWareName = Upper(n.Text("netWareName", netWare ? spec.name : "", 47));
    spec.microsoftName = Upper(n.Text("microsoftName", microsoft ? spec.name : "", 47));
    // Points at the fields in the spec, so the table must come after all three are set. Empty
    // names are skipped, as they mean that the server has none for that protocol.
    const std::pair<const char*, const std::string*> names[] = {
        {"name", &spec.name}, {"netWareName", &spec.netWareName}, {"microsoftName", &spec.microsoftName}};
    for (const auto& [key, value] : names) {
        if (!value->empty() && !GoodServerName(*value))
            Fail(n.File(), n.At(key), "a server name is letters, digits and _-!#$%&'()@^{}~ only (no '/', '\\', '.', blank or control character)");
    }
    spec.domain = n.Text("domain", microsoft ? "WORKGROUP" : "", 47);
    spec.netWareSecurityServer = n.Text("netWareSecurityServer", "", 47);
    spec.microsoftSecurityServer = n.Text("microsoftSecurityServer", "", 47);
    spec.ipxAddress = n.Text("ipxAddress", "", 31);
    spec.version = ParseVersion(n);
    spec.features = static_cast<std::uint16_t>(n.Number("features", 0, 0, 0xFFFF));
    spec.maxVolumes = static_cast<std::uint16_t>(n.Number("maxVolumes", 64, 1, 0x7FFF));
    spec.maxUsers = static_cast<std::uint16_t>(n.Number("maxUsers", 50, 1, 1000));
    spec.cacheSize = static_cast<std::uint32_t>(n.Number("cacheSize", 0, 0, 0xFFFFFFFFLL));
    spec.cacheReads = static_cast<std::uint32_t>(n.Number("cacheReads", 0, 0, 0xFFFFFFFFLL));
    spec.cacheHits = static_cast<std::uint32_t>(n.Number("cacheHits", 0, 0, 0xFFFFFFFFLL));
    spec.extendedInfo = n.Text("extendedInfo", "", 79);
    spec.statusLines = n.Text("statusLines", "", 480);
    spec.upTimeAtStartMs = n.Number("upTimeMs", 0, 0, 0xFFFFFFFFLL);
    if (n.Has("ip")) {
        Node ip = n.Child("ip");
        ip.Allow({"address", "mask", "router", "name", "domain"});
        spec.ip.address = ParseIp(ip, "address", {1, 1, 1, 1});
        spec.ip.mask = ParseIp(ip, "mask", {0, 0, 0, 0});
        spec.ip.router = ParseIp(ip, "router", {0, 0, 0, 0});
        spec.ip.name = ip.Text("name", spec.name, 16);
        spec.ip.domain = ip.Text("domain", "", 16);
    } else {
        // Without an "ip" object only the name is set, cut to 16 characters; address, mask and
        // router keep the initial values of the spec.
        spec.ip.name = spec.name.substr(0, 16);
    }
    spec.ethernet = ParseEthernet(n);
    spec.datagramVersion = static_cast<int>(n.Number("datagramVersion", 2, 1, 2));
    // The order is needed: volumes are placed on the shelves of the jukeboxes, trustees name
    // volumes, and connections name both users and volumes. Moving a call ahead of what it looks
    // up would turn valid scenarios into "no such" errors.
    ParseJukeboxes(n, spec);
    ParseVolumes(n, spec);
    ParseMirrorplex(n, spec);
    ParseObjects(n, spec);
    ParseConnections(n, spec);
    spec.screensText = n.Text("screens", DefaultScreensText(), 64 * 1024);
    CheckScreens(n, spec);
    // Adds to the home folders that ParseObjects has already put into the list, so this must not
    // replace it. The test finds ".." anywhere, which is stricter than ClimbsUp: "A..B" is refused
    // here.
    for (auto& d : n.Texts("directories")) {
        if (d.empty() || d.find("..") != std::string::npos || d.front() == '/')
            Fail(n.File(), n.At("directories"), "a folder is a relative path on SYS without \"..\"");
        spec.directories.push_back(Upper(d));
    }
    if (n.Has("timing")) {
        Node t = n.Child("timing");
        t.Allow({"dialogStepMs", "scanShelfMs", "swapStepMs", "rebootMs", "swapFileCapacity"});
        // Passes the field's present value as the fallback, so a key that is left out keeps the
        // default set by ServerSpec. The dialog step and the reboot may take 0 ms, while the scan
        // and swap steps need at least 1.
        spec.dialogStepMs = t.Number("dialogStepMs", spec.dialogStepMs, 0, 3600000);
        spec.scanShelfMs = t.Number("scanShelfMs", spec.scanShelfMs, 1, 3600000);
        spec.swapStepMs = t.Number("swapStepMs", spec.swapStepMs, 1, 3600000);
        spec.rebootMs = t.Number("rebootMs", spec.rebootMs, 0, 3600000);
        spec.swapFileCapacity = static_cast<std::uint32_t>(t.Number("swapFileCapacity", spec.swapFileCapacity, 64, 1 << 24));
    }
    return spec;
}

std::string LineAndColumn(const std::string& text, std::size_t byte) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

// Returns the servers in the order of the scenario, or throws; no partial list comes back. The
// Nodes refer to root and sourceName, which both last until the return.
std::vector<ServerSpec> ParseScenario(const std::string& text, const std::string& sourceName) {
    json root;
    try {
        root = json::parse(text);
    } catch (const json::parse_error& e) {
        std::string what = e.what();
        // Keeps only what follows the last ": " of the library's message, because the place is
        // already given by Fail. If there is none, the whole message is shown.
        auto colon = what.rfind(": ");
        // The library counts the byte from 1 and LineAndColumn from 0, hence the subtraction. A
        // byte of 0 is kept as it is, since subtracting would wrap to a huge offset.
        Fail(sourceName, LineAndColumn(text, e.byte == 0 ? 0 : e.byte - 1),
             "not valid JSON (" + (colon == std::string::npos ? what : what.substr(colon + 2)) + ")");
    } catch (const json::out_of_range& e) {
        // A number too large for any type ("1e400"): the library names the
        // token but not its place; the place is the token's first occurrence.
        const std::string what = e.what();
        const auto open = what.find('\''), close = what.rfind('\'');
        // Takes what stands between the first and the last quote of the message. If there are no
        // two quotes the token stays empty, and the error is reported without a token or a place.
        const std::string token = open != std::string::npos && close > open ? what.substr(open + 1, close - open - 1) : "";
        const auto at = token.empty() ? std::string::npos : text.find(token);
        Fail(sourceName, at == std::string::npos ? "" : LineAndColumn(text, at),
             "number out of range" + (token.empty() ? std::string() : " '" + token + "'"));
    }
    Node top(root, "", sourceName);
    top.Allow({"servers"});
    if (!top.Has("servers")) Fail(sourceName, "", "missing \"servers\"");
    const json& list = top.List("servers");
    if (list.empty()) Fail(sourceName, "servers", "a scenario needs at least one server");
    std::vector<ServerSpec> servers;
    for (std::size_t i = 0; i < list.size(); ++i) {
        Node n = top.Item("servers", i);
        ServerSpec spec = ParseServer(n);
        for (const auto& other : servers) {
            // Compares each of the three names with each of the other server's, since a name of
            // one kind must not match any kind elsewhere. Repeats within one server are fine:
            // AURORA uses the same text as its name and its Microsoft name.
            for (const std::string* mine : {&spec.name, &spec.netWareName, &spec.microsoftName})
                for (const std::string* theirs : {&other.name, &other.netWareName, &other.microsoftName})
                    if (!mine->empty() && SameName(*mine, *theirs)) Fail(sourceName, n.Place(), "server name \"" + *mine + "\" used twice");
            if (other.ethernet == spec.ethernet) Fail(sourceName, n.At("ethernet"), "Ethernet address used twice");
        }
        servers.push_back(std::move(spec));
    }
    return servers;
}

}  // namespace nimbrel::sim
