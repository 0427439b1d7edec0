// Text fields and the records several request families answer with.
#include <algorithm>
#include <cctype>

#include "server/engine/engine_state.h"

namespace nimbrel::sim {

// Text longer than the field is cut and shorter text is padded with zeros, so no old bytes remain
// in the field. Text that fills the width gets no closing zero; a caller that needs one passes a
// width one less than its field.
void PutText(std::span<std::uint8_t> b, std::size_t off, std::size_t width, const std::string& text) {
    for (std::size_t i = 0; i < width; ++i)
        PutU8(b, off + i, i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
}

// Reading stops at the first zero or at the full width, so a field without a closing zero is read
// whole.
std::string GetText(std::span<const std::uint8_t> b, std::size_t off, std::size_t width) {
    std::string out;
    for (std::size_t i = 0; i < width; ++i) {
        std::uint8_t ch = GetU8(b, off + i);
        if (ch == 0) break;
        out.push_back(static_cast<char>(ch));
    }
    return out;
}

std::string Upper(std::string text) {
    // toupper is undefined for negative values, so each char goes through unsigned char first.
    for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return text;
}

bool SameName(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }

std::string IpText(const std::array<std::uint8_t, 4>& ip) {
    return std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." + std::to_string(ip[2]) + "." +
           std::to_string(ip[3]);
}

// Both "sys:" and "sys" give "SYS"; whatever follows the colon is dropped.
std::string VolumeNameFromField(const std::string& field) {
    auto colon = field.find(':');
    return Upper(colon == std::string::npos ? field : field.substr(0, colon));
}

// Brings a path to one form so that paths can be compared as plain strings. "sys:/public/" becomes
// "SYS:PUBLIC"; "sys\public" has no colon, so its first part is taken as the volume and the result
// is the same. A bare "sys" becomes "SYS:".
std::string NormalisePath(const std::string& path) {
    std::string p = Upper(path);
    std::replace(p.begin(), p.end(), '/', '\\');
    std::string volume, rest;
    auto colon = p.find(':');
    if (colon != std::string::npos) {
        volume = p.substr(0, colon);
        rest = p.substr(colon + 1);
    } else {
        auto slash = p.find('\\');
        volume = p.substr(0, slash);
        rest = slash == std::string::npos ? "" : p.substr(slash + 1);
    }
    while (!rest.empty() && rest.front() == '\\') rest.erase(rest.begin());
    while (!rest.empty() && rest.back() == '\\') rest.pop_back();
    // An empty result means no usable volume, as for "\public" or "a\b:c". Callers must test for
    // it before they look for the colon.
    if (volume.empty() || volume.find('\\') != std::string::npos) return {};
    return rest.empty() ? volume + ":" : volume + ":" + rest;
}

Bytes EncodeVolumeRecord(const Volume* v) {
    Bytes r(kVolumeRecordSize, 0);
    if (v == nullptr || !v->mounted) return r;  // an empty slot
    PutU16(r, 0, v->deviceType);
    PutU16(r, 4, v->flags);
    PutU16(r, 6, v->driveRole);
    PutText(r, 8, 32, v->name);
    PutU16(r, 40, v->number);
    PutU16(r, 42, v->masterUnit);
    PutU16(r, 48, v->jukeboxIndex);
    PutU16(r, 50, v->shelf);
    PutU16(r, 52, v->aux);
    PutI16(r, 54, v->copyProgress);
    PutU16(r, 56, v->unit);
    return r;
}

Bytes EncodeConnectionRecord(const State& s, const Session* session, std::size_t size) {
    Bytes r(size, 0);
    if (session == nullptr) return r;  // ConnectionStatus 0: not in use
    PutU32(r, 0, session->connectionNumber);
    PutU16(r, 4, session->flags);
    PutU16(r, 6, IsSupervisorEquivalent(s, session->userName) ? 1 : 2);
    PutU16(r, 8, static_cast<std::uint16_t>(session->type));
    PutText(r, 10, 48, session->userName);
    PutText(r, 58, 32, session->networkAddress);
    const LoginTime& t = session->loginTime;
    // Element 0 of the seven login-time words is not used.
    PutU16(r, 92, t.second);
    PutU16(r, 94, t.minute);
    PutU16(r, 96, t.hour);
    PutU16(r, 98, t.day);
    PutU16(r, 100, t.month);
    PutU16(r, 102, t.year);
    PutU32(r, 104, session->data);
    return r;
}

Bytes EncodeJukeboxRecord(const Jukebox& jb) {
    Bytes r(kJukeboxRecordSize, 0);
    PutI32(r, 0, jb.serial);
    PutText(r, 8, 16, jb.identificationA);
    PutText(r, 24, 16, jb.identificationB);
    PutU16(r, 40, static_cast<std::uint16_t>(jb.drives.size()));
    PutU16(r, 42, static_cast<std::uint16_t>(jb.shelves.size()));
    PutU32(r, 176, jb.changerKind);
    // The count at offset 40 is the full one, but the three columns hold eight drives each; a
    // ninth board number would land in the SCSI ID column at 196. The second drive goes to 182,
    // 198 and 214.
    for (std::size_t i = 0; i < jb.drives.size() && i < 8; ++i) {
        PutU16(r, 180 + 2 * i, jb.drives[i].board);
        PutU16(r, 196 + 2 * i, jb.drives[i].scsiId);
        PutU16(r, 212 + 2 * i, jb.drives[i].lun);
    }
    for (std::size_t i = 0; i < 3; ++i) PutU16(r, 228 + 2 * i, jb.changerAddress[i]);
    return r;
}

}  // namespace nimbrel::sim
