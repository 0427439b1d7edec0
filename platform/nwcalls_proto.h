// Wire protocol of the network-provider socket of nimbrel-server: what the
// workstation's network client and NetWare calls library ask, and what the
// simulated network answers. Both sides include this header; the request and
// reply layouts are documented in server/provider/PROTOCOL.md.
//
// Transport: a Unix-domain SOCK_SEQPACKET socket; one request packet, one
// reply packet. Numbers are little-endian; texts are a 16-bit byte count
// followed by UTF-8 bytes.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/bytes.h"

namespace nimbrel::nwproto {

inline constexpr std::size_t kMaxPacket = 65536;
inline constexpr const char* kSocketEnvironment = "NIMBREL_PROVIDER_SOCKET";

// $NIMBREL_PROVIDER_SOCKET, else $XDG_RUNTIME_DIR/nimbrel-provider.sock, else
// provider.sock in the private folder /tmp/nimbrel-provider-<uid>/ (the
// daemon makes it 0700 and refuses one another user made).
inline std::string FallbackSocketFolder() { return "/tmp/nimbrel-provider-" + std::to_string(::getuid()); }
inline std::string DefaultSocketPath() {
    if (const char* p = std::getenv(kSocketEnvironment); p && *p) return p;
    if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r) return std::string(r) + "/nimbrel-provider.sock";
    return FallbackSocketFolder() + "/provider.sock";
}

// Request header: u16 operation, u32 pid of the calling process.
enum Operation : std::uint16_t {
    kAddConnection = 1,     // remote, user, password            -> answer
    kCancelConnection = 2,  // remote, u32 force                 -> answer
    kGetUser = 3,           // name (empty: default user)        -> answer, user
    kGetConnection = 4,     // local path or drive               -> answer, remote
    kEnumResources = 5,     // u32 scope, type, usage, u32 has parent, parent entry
                            //                                   -> answer, u32 count, entries
    kGetLastError = 6,      //                                   -> answer, u32 code, description, provider
    kNWCallsInit = 20,      //                                   -> answer
    kNWGetDefaultConnectionID = 21,  //                          -> answer, u32 handle
    kNWGetConnectionHandle = 22,     // server name              -> answer, u32 handle
    kNWGetConnectionNumber = 23,     // u32 handle               -> answer, u16 number
    kNWScanObject = 24,  // u32 handle, name, u16 type, u32 object number
                         //   -> answer, u32 object number, name, u16 type, u8 property flag,
                         //      u8 object flags, u8 security
    kNWLogoutFromFileServer = 25,  // u32 handle                 -> answer
    kNWDetachFromFileServer = 26,  // u32 handle                 -> answer
    // The workstation's connection number on a NetWare server, made by any
    // live process of the caller's user (or the start-up login).
    kNWWorkstationConnectionNumber = 27,  // server name        -> answer, u16 number
};

// Answers of the network-client operations (the Windows error codes).
enum NetworkAnswer : std::uint32_t {
    kNoError = 0,
    kAccessDenied = 5,
    kBadNetPath = 53,        // no such server on that network
    kBadNetName = 67,        // no such share, or a malformed name
    kInvalidPassword = 86,
    kBadDevice = 1200,       // a local name that is not a share's folder or drive
    kNotContainer = 1207,    // enumeration below something that holds nothing
    kSessionCredentialConflict = 1219,
    kTooManySessions = 1220,
    kNoNetwork = 1222,       // the server has vanished
    kOpenFiles = 2401,
    kDeviceInUse = 2404,
    kNotConnected = 2250,
    kBadRequest = 87,        // a packet this side cannot decode
    kExtendedError = 1208,   // the description is behind kGetLastError
};

// Answers of the NetWare calls.
enum NetWareAnswer : std::uint32_t {
    kNWSuccess = 0,
    kNWInvalidConnection = 0x8801,
    kNWNoConnectionToServer = 0x880F,
    kNWNoSuchObject = 0x89FC,  // end of a bindery scan
};

inline constexpr std::uint16_t kObjectTypeNimbrelServer = 0xBF05;

// Provider names of the extended errors: the network the name reached, else the simulator itself.
inline constexpr const char* kMicrosoftProviderName = "Microsoft Windows Network";
inline constexpr const char* kNetWareProviderName = "NetWare Services";
inline constexpr const char* kSimulatorProviderName = "Nimbrel simulated network";

// Resource records of the enumeration (the standard network-resource fields).
enum ResourceScope : std::uint32_t { kScopeConnected = 1, kScopeGlobalNet = 2, kScopeRemembered = 3, kScopeContext = 5 };
enum ResourceType : std::uint32_t { kTypeAny = 0, kTypeDisk = 1 };
enum ResourceUsage : std::uint32_t { kUsageConnectable = 1, kUsageContainer = 2 };
enum DisplayType : std::uint32_t {
    kDisplayGeneric = 0,
    kDisplayDomain = 1,
    kDisplayServer = 2,
    kDisplayShare = 3,
    kDisplayNetwork = 6,
    kDisplayRoot = 7,
};

struct Resource {
    std::uint32_t scope = 0;
    std::uint32_t type = 0;
    std::uint32_t displayType = 0;
    std::uint32_t usage = 0;
    std::string localName;
    std::string remoteName;
    std::string comment;
    std::string provider;
    bool operator==(const Resource&) const = default;
};

// Appends fields to a packet.
class Writer {
public:
    Writer& U8(std::uint8_t v) {
        data_.push_back(v);
        return *this;
    }
    Writer& U16(std::uint16_t v) { return U8(static_cast<std::uint8_t>(v)).U8(static_cast<std::uint8_t>(v >> 8)); }
    Writer& U32(std::uint32_t v) { return U16(static_cast<std::uint16_t>(v)).U16(static_cast<std::uint16_t>(v >> 16)); }
    // Texts longer than 65535 bytes are cut: no name of this protocol comes near.
    Writer& Text(const std::string& s) {
        std::size_t n = s.size() > 0xFFFF ? 0xFFFF : s.size();
        U16(static_cast<std::uint16_t>(n));
        data_.insert(data_.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
        return *this;
    }
    Writer& Entry(const Resource& r) {
        U32(r.scope).U32(r.type).U32(r.displayType).U32(r.usage);
        return Text(r.localName).Text(r.remoteName).Text(r.comment).Text(r.provider);
    }
    const Bytes& Data() const { return data_; }

private:
    Bytes data_;
};

// Reads fields in order; any read past the end marks the packet bad and
// returns zero or empty, so a decoder checks Ok() once at the end.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}
    std::uint8_t U8() { return Need(1) ? data_[pos_++] : 0; }
    std::uint16_t U16() {
        if (!Need(2)) return 0;
        std::uint16_t v = GetU16(data_, pos_);
        pos_ += 2;
        return v;
    }
    std::uint32_t U32() {
        if (!Need(4)) return 0;
        std::uint32_t v = GetU32(data_, pos_);
        pos_ += 4;
        return v;
    }
    std::string Text() {
        std::size_t n = U16();
        if (!Need(n)) return {};
        std::string s(data_.begin() + static_cast<std::ptrdiff_t>(pos_),
                      data_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
        pos_ += n;
        return s;
    }
    Resource Entry() {
        Resource r;
        r.scope = U32();
        r.type = U32();
        r.displayType = U32();
        r.usage = U32();
        r.localName = Text();
        r.remoteName = Text();
        r.comment = Text();
        r.provider = Text();
        return r;
    }
    bool Ok() const { return ok_; }
    bool AtEnd() const { return ok_ && pos_ == data_.size(); }

private:
    bool Need(std::size_t n) {
        if (!ok_ || data_.size() - pos_ < n) {
            ok_ = false;
            return false;
        }
        return true;
    }
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// The start of every request.
inline Writer Request(Operation op, pid_t pid) {
    Writer w;
    w.U16(op).U32(static_cast<std::uint32_t>(pid));
    return w;
}

}  // namespace nimbrel::nwproto
