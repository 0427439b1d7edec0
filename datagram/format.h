// Wire format of the UDP datagrams shared by the servers and the programs:
// the 12-byte header, the trailing checksum and one encoder/decoder per record.
// Sender and receiver both include this header so that the two sides can never
// drift apart on an offset or a size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/bytes.h"

namespace nimbrel::datagram {

using EthernetAddress = std::array<std::uint8_t, 6>;
// Four address bytes in the order of the dotted form (first number first).
using Ipv4Address = std::array<std::uint8_t, 4>;

inline constexpr std::uint16_t kDefaultPort = 5100;
inline constexpr std::size_t kMaxDatagramSize = 80;

// Header: signature, direction, command, version, Ethernet address.
inline constexpr std::size_t kHeaderSize = 12;
inline constexpr std::size_t kOffDirection = 3;
inline constexpr std::size_t kOffCommand = 4;
inline constexpr std::size_t kOffVersion = 5;
inline constexpr std::size_t kOffEthernet = 6;
inline constexpr std::array<std::uint8_t, 3> kSignature = {'Q', 'N', 'D'};
inline constexpr std::uint8_t kDirectionRequest = 'S';  // requests and announcements
inline constexpr std::uint8_t kDirectionReply = 'R';
inline constexpr std::size_t kChecksumSize = 2;

enum Command : std::uint8_t {
    kFindServers = 1,
    kSetProperties = 2,
    kReboot = 3,
    kAnnouncement = 4,
    kAddressEcho = 5,
};

// Versions carried in byte 5: a find request always says 2, an address echo 1.
inline constexpr std::uint8_t kFindVersion = 2;
inline constexpr std::uint8_t kEchoVersion = 1;

// Bare requests (find, reboot): header and checksum.
inline constexpr std::size_t kBareRequestSize = kHeaderSize + kChecksumSize;

// Server description: answer to find, body of an announcement, set-properties request.
inline constexpr std::size_t kOffIpAddress = 12;
inline constexpr std::size_t kOffIpMask = 16;
inline constexpr std::size_t kOffRouter = 20;
inline constexpr std::size_t kOffServerName = 24;
inline constexpr std::size_t kOffDomainName = 40;
inline constexpr std::size_t kNameFieldSize = 16;
inline constexpr std::size_t kDescriptionSize = 58;
static_assert(kOffDomainName + kNameFieldSize + kChecksumSize == kDescriptionSize);
// A version-1 server takes the first 40 bytes of the data block only.
inline constexpr std::size_t kSetPropertiesV1Size = 54;
inline constexpr std::size_t kV1DomainBytes = 12;
static_assert(kOffDomainName + kV1DomainBytes + kChecksumSize == kSetPropertiesV1Size);

// Status reply of set-properties and reboot.
inline constexpr std::size_t kOffStatus = 12;
inline constexpr std::size_t kStatusReplySize = 15;
static_assert(kOffStatus + 1 + kChecksumSize == kStatusReplySize);

// Address echo.
inline constexpr std::size_t kOffRequestNumber = 12;
inline constexpr std::size_t kOffEchoAddress = 16;
inline constexpr std::size_t kEchoRequestSize = 18;
inline constexpr std::size_t kEchoReplySize = 22;
static_assert(kOffRequestNumber + 4 + kChecksumSize == kEchoRequestSize);
static_assert(kOffEchoAddress + 4 + kChecksumSize == kEchoReplySize);

// The two bytes of value exchanged (5100 gives 60435, i.e. -5101 as signed).
std::int16_t SwapBytes16(std::int16_t value);
// Sum of bytes 0 .. n-3, each unsigned, kept in 16 bits.
std::uint16_t DatagramChecksum(std::span<const std::uint8_t> datagram);
// Stores DatagramChecksum little-endian in the last two bytes.
void StoreChecksum(std::span<std::uint8_t> datagram);
// "QND", direction "S", command and version in bytes 0..5; the Ethernet address is left as it is.
void BuildDatagramHeader(std::span<std::uint8_t> header, std::uint8_t command, std::uint8_t version);
// At least 12 bytes, signature "QND", checksum over the bytes actually carried.
bool IsValidDatagram(std::span<const std::uint8_t> datagram);

std::string IpAddressText(const Ipv4Address& address);
std::optional<Ipv4Address> ParseIpAddress(const std::string& text);
std::string EthernetAddressText(const EthernetAddress& address);
// "00:A0:C9:10:00:05", as Linux tools print Ethernet addresses.
std::string EthernetAddressColonText(const EthernetAddress& address);
// Plain hexadecimal or the colon form, either case.
std::optional<EthernetAddress> ParseEthernetAddress(const std::string& text);

// Header fields of a received datagram (the caller checks validity first).
struct Header {
    std::uint8_t direction = 0;
    std::uint8_t command = 0;
    std::uint8_t version = 0;
    EthernetAddress ethernet{};
};
Header DecodeHeader(std::span<const std::uint8_t> datagram);

// Find request: version 2, Ethernet address zero.
Bytes EncodeFindRequest();
// Reboot request to one server.
Bytes EncodeRebootRequest(std::uint8_t version, const EthernetAddress& target);

// The IP settings of a server as the description carries them. Names are wire
// bytes (single-byte characters); longer names are cut to the field.
struct ServerDescription {
    Header header;
    Ipv4Address ipAddress{};
    Ipv4Address ipMask{};
    Ipv4Address router{};
    std::string serverName;
    std::string domainName;
};
// 58 bytes: header as given, fields, checksum.
Bytes EncodeServerDescription(const ServerDescription& description);
// nullopt unless exactly 58 bytes; names cut at the first zero byte.
std::optional<ServerDescription> DecodeServerDescription(std::span<const std::uint8_t> datagram);

// Set-properties request as a workstation sends it: assembled in the 58-byte
// layout with the checksum over offsets 0..55; for a version-1 server it is then
// cut to 54 bytes with that same sum in bytes 52 and 53.
Bytes EncodeSetPropertiesRequest(const ServerDescription& values, std::uint8_t version,
                                 const EthernetAddress& target);
// Either length; a 54-byte request gives the 12 domain bytes it carries.
std::optional<ServerDescription> DecodeSetPropertiesRequest(std::span<const std::uint8_t> datagram);

struct StatusReply {
    Header header;
    std::uint8_t status = 0;  // 0 = done
};
Bytes EncodeStatusReply(std::uint8_t command, std::uint8_t version, const EthernetAddress& server,
                        std::uint8_t status);
std::optional<StatusReply> DecodeStatusReply(std::span<const std::uint8_t> datagram);

Bytes EncodeAddressEchoRequest(std::uint32_t requestNumber);
// nullopt unless 18 bytes.
std::optional<std::uint32_t> DecodeAddressEchoRequest(std::span<const std::uint8_t> datagram);

struct AddressEchoReply {
    Header header;
    std::uint32_t requestNumber = 0;
    Ipv4Address address{};
};
Bytes EncodeAddressEchoReply(std::uint8_t version, const EthernetAddress& server,
                             std::uint32_t requestNumber, const Ipv4Address& seen);
std::optional<AddressEchoReply> DecodeAddressEchoReply(std::span<const std::uint8_t> datagram);

}  // namespace nimbrel::datagram
