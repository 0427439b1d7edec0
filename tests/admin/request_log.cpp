/*
 * Notes each write to the channel as a readable line before handing it to the wrapped backend;
 * reads are only counted and passed on. A write's offset serves as the request code and its data
 * as the request record, from which Describe picks the fields that belong to that code. The
 * wrapped backend is held by reference and put back at the end, so it must outlive the log.
 */
#include "tests/admin/request_log.h"

#include <cerrno>
#include <cstdio>

#include "common/bytes.h"

namespace nimbrel::testing {

namespace {

// Stops at the width, the end of the record or the first zero byte, then drops trailing spaces. A
// short record therefore gives a shorter or empty text, never a read past its end.
std::string Field(std::span<const std::uint8_t> rec, std::size_t offset, std::size_t width) {
    std::string text;
    for (std::size_t i = offset; i < offset + width && i < rec.size() && rec[i] != 0; ++i)
        text.push_back(static_cast<char>(rec[i]));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string TypeName(std::uint16_t type) {
    if (type == 256) return "user";
    if (type == 512) return "group";
    return std::to_string(type);
}

}  // namespace

RequestLog::RequestLog(ChannelBackend& inner) : inner_(inner) { SetChannelBackend(this); }

RequestLog::~RequestLog() { SetChannelBackend(&inner_); }

std::int64_t RequestLog::ReadAt(std::int32_t handle, std::uint32_t offset, std::span<std::uint8_t> out,
                                int& error) {
    ++reads_;
    return inner_.ReadAt(handle, offset, out, error);
}

std::int64_t RequestLog::WriteAt(std::int32_t handle, std::uint32_t offset, std::span<const std::uint8_t> data,
                                 int& error) {
    lines_.push_back(Describe(offset, data));
    // failFrom_ is a line count, not a countdown: with 5 lines noted, FailWritesFrom(1) stores 6,
    // and the next write makes the sixth line and fails, as do those after it. A failed write
    // never reaches the wrapped backend.
    if (failFrom_ > 0 && static_cast<std::int64_t>(lines_.size()) >= failFrom_) {
        lines_.back() += " (failed)";
        error = EIO;
        return -1;
    }
    return inner_.WriteAt(handle, offset, data, error);
}

// An ID without a taught name is shown in hex, so 31 becomes #1F.
std::string RequestLog::IdAt(std::span<const std::uint8_t> rec, std::size_t offset) const {
    const std::uint32_t id = GetU32(rec, offset);
    if (auto it = names_.find(id); it != names_.end()) return it->second;
    char text[16];
    std::snprintf(text, sizeof text, "#%X", id);
    return text;
}

std::string RequestLog::Describe(std::uint32_t code, std::span<const std::uint8_t> r) const {
    switch (code) {
    case 0x4400: return "GetObjectID " + Field(r, 8, 48) + " " + TypeName(GetU16(r, 6));
    case 0x5C00: return "GetObjectName " + IdAt(r, 6);
    case 0x4800: return "ScanObject " + TypeName(GetU16(r, 10));
    case 0x6C00:
        return "CreateUser " + Field(r, 8, 48) + " home=" + Field(r, 88, 32) +
               (GetU16(r, 6) ? " supervisor" : "");
    case 0x7000: return "DeleteUser " + Field(r, 6, 48);
    case 0x7400: return "CreateGroup " + Field(r, 8, 48);
    case 0x7800: return "DeleteGroup " + Field(r, 6, 48);
    case 0x7C00: return "AddUserToGroup " + Field(r, 6, 48) + " " + Field(r, 54, 48);
    case 0x8000: return "DeleteUserFromGroup " + Field(r, 6, 48) + " " + Field(r, 54, 48);
    // The ID at offset 10 is printed after the name at 14, so the line does not follow the order
    // of the record.
    case 0x6000: return "IsObjectInSet " + IdAt(r, 6) + " " + Field(r, 14, 32) + " " + IdAt(r, 10);
    case 0x6400: return "AddObjectToSet " + IdAt(r, 6) + " " + Field(r, 14, 32) + " " + IdAt(r, 10);
    case 0x6800: return "DeleteObjectFromSet " + IdAt(r, 6) + " " + Field(r, 14, 32) + " " + IdAt(r, 10);
    case 0x5400: return "CreateProperty " + IdAt(r, 6) + " " + Field(r, 12, 32);
    case 0x5800: return "ScanProperty " + IdAt(r, 6) + " " + Field(r, 14, 32);
    case 0x4C00: return "ReadProperty " + IdAt(r, 6) + " " + Field(r, 12, 32) + " " + std::to_string(GetU16(r, 10));
    case 0x5000:
        // The quotes make an empty value visible as ''.
        return "WriteProperty " + IdAt(r, 6) + " " + Field(r, 12, 32) + " " + std::to_string(GetU16(r, 10)) + " '" +
               Field(r, 44, 128) + "'";
    case 0xA7DE:
        return "AddTrustee " + IdAt(r, 6) + " " + Field(r, 12, 48) + " " + std::to_string(GetU16(r, 10));
    case 0xABDE: return "DeleteTrustee " + IdAt(r, 6) + " " + Field(r, 10, 48);
    case 0xAFDE: return "EffectiveRights " + IdAt(r, 6) + " " + Field(r, 10, 48);
    case 0xA3DE: return "VolumePage " + std::to_string(GetU16(r, 6));
    // An unlisted code still leaves a line, so no write goes unnoticed.
    default: {
        char text[24];
        std::snprintf(text, sizeof text, "code %04X", code);
        return text;
    }
    }
}

}  // namespace nimbrel::testing
