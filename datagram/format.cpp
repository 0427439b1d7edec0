/*
 * Turns records into datagrams and back, and converts addresses to and from text. Encoders start
 * from a zero-filled buffer, write the fields at fixed offsets and compute the checksum last,
 * since it covers the bytes before it. Record decoders check only the length; signature and
 * checksum are left to IsValidDatagram, which has to run first on received data.
 */
#include "datagram/format.h"

#include <algorithm>
#include <cstdio>

namespace nimbrel::datagram {

namespace {

// Takes the direction from the record, so it serves replies and announcements, whereas
// BuildDatagramHeader always writes a request.
void PutHeader(std::span<std::uint8_t> d, const Header& h) {
    PutRaw(d, 0, kSignature);
    PutU8(d, kOffDirection, h.direction);
    PutU8(d, kOffCommand, h.command);
    PutU8(d, kOffVersion, h.version);
    PutRaw(d, kOffEthernet, h.ethernet);
}

// Wire text: the bytes as given, cut to the field, zero-filled.
void PutName(std::span<std::uint8_t> d, std::size_t off, std::size_t size, const std::string& name) {
    // A name of 16 or more bytes fills the field with no closing zero, so GetName has to stop at
    // the field size too.
    for (std::size_t i = 0; i < size; ++i)
        PutU8(d, off + i, i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
}

std::string GetName(std::span<const std::uint8_t> d, std::size_t off, std::size_t size) {
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        std::uint8_t c = GetU8(d, off + i);
        if (c == 0) break;
        out.push_back(static_cast<char>(c));
    }
    return out;
}

template <std::size_t N>
std::array<std::uint8_t, N> GetArray(std::span<const std::uint8_t> d, std::size_t off) {
    std::array<std::uint8_t, N> a{};
    for (std::size_t i = 0; i < N; ++i) a[i] = GetU8(d, off + i);
    return a;
}

void PutDescriptionFields(std::span<std::uint8_t> d, const ServerDescription& s) {
    PutRaw(d, kOffIpAddress, s.ipAddress);
    PutRaw(d, kOffIpMask, s.ipMask);
    PutRaw(d, kOffRouter, s.router);
    PutName(d, kOffServerName, kNameFieldSize, s.serverName);
    PutName(d, kOffDomainName, kNameFieldSize, s.domainName);
}

// domainBytes is 12 for the 54-byte request, where reading the full 16 would run into the checksum
// and past the end.
ServerDescription GetDescriptionFields(std::span<const std::uint8_t> d, std::size_t domainBytes) {
    ServerDescription s;
    s.header = DecodeHeader(d);
    s.ipAddress = GetArray<4>(d, kOffIpAddress);
    s.ipMask = GetArray<4>(d, kOffIpMask);
    s.router = GetArray<4>(d, kOffRouter);
    s.serverName = GetName(d, kOffServerName, kNameFieldSize);
    s.domainName = GetName(d, kOffDomainName, domainBytes);
    return s;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::int16_t SwapBytes16(std::int16_t value) {
    // Unsigned, so that the right shift brings in zeros, not copies of the sign bit.
    auto u = static_cast<std::uint16_t>(value);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((u >> 8) | (u << 8)));
}

// Worked on a find request: 'Q' + 'N' + 'D' is 227, direction 'S' makes 310, command 1 and version
// 2 make 313, and the zero Ethernet address adds nothing.
std::uint16_t DatagramChecksum(std::span<const std::uint8_t> datagram) {
    std::uint16_t sum = 0;
    if (datagram.size() < kChecksumSize) return 0;
    for (std::size_t i = 0; i + kChecksumSize < datagram.size(); ++i)
        sum = static_cast<std::uint16_t>(sum + datagram[i]);
    return sum;
}

void StoreChecksum(std::span<std::uint8_t> datagram) {
    if (datagram.size() < kChecksumSize) return;
    PutU16(datagram, datagram.size() - kChecksumSize, DatagramChecksum(datagram));
}

void BuildDatagramHeader(std::span<std::uint8_t> header, std::uint8_t command, std::uint8_t version) {
    PutRaw(header, 0, kSignature);
    PutU8(header, kOffDirection, kDirectionRequest);
    PutU8(header, kOffCommand, command);
    PutU8(header, kOffVersion, version);
}

bool IsValidDatagram(std::span<const std::uint8_t> datagram) {
    // The length test comes first: the signature compare reads three bytes, and the stored sum is
    // looked up at size - 2.
    if (datagram.size() < kHeaderSize) return false;
    if (!std::equal(kSignature.begin(), kSignature.end(), datagram.begin())) return false;
    return GetU16(datagram, datagram.size() - kChecksumSize) == DatagramChecksum(datagram);
}

std::string IpAddressText(const Ipv4Address& address) {
    return std::to_string(address[0]) + "." + std::to_string(address[1]) + "." +
           std::to_string(address[2]) + "." + std::to_string(address[3]);
}

// Accepts exactly four decimal parts of one to three digits with single dots between them, no
// blanks and no tail. Leading zeros stay decimal: 010 is 10.
std::optional<Ipv4Address> ParseIpAddress(const std::string& text) {
    Ipv4Address out{};
    std::size_t part = 0, pos = 0;
    while (part < 4) {
        std::size_t digits = 0;
        unsigned value = 0;
        // Stopping at three digits keeps value at 999 or less; in 1234 the fourth digit is then
        // met where a dot or the end is due, and parsing fails.
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 3) {
            value = value * 10 + static_cast<unsigned>(text[pos] - '0');
            ++pos;
            ++digits;
        }
        if (digits == 0 || value > 255) return std::nullopt;
        out[part++] = static_cast<std::uint8_t>(value);
        if (part < 4) {
            if (pos >= text.size() || text[pos] != '.') return std::nullopt;
            ++pos;
        }
    }
    if (pos != text.size()) return std::nullopt;
    return out;
}

std::string EthernetAddressText(const EthernetAddress& address) {
    std::string out;
    char two[3];
    for (std::uint8_t b : address) {
        std::snprintf(two, sizeof two, "%02X", b);
        out += two;
    }
    return out;
}

std::string EthernetAddressColonText(const EthernetAddress& address) {
    std::string plain = EthernetAddressText(address), out;
    for (std::size_t i = 0; i < plain.size(); i += 2) out += (i ? ":" : "") + plain.substr(i, 2);
    return out;
}

std::optional<EthernetAddress> ParseEthernetAddress(const std::string& text) {
    // Plain (00A0C9100005) or with a colon after every byte but the last (00:a0:c9:10:00:05).
    const bool colons = text.size() == 17;
    // Six bytes of two digits are 12 characters; five colons make 17. With the length fixed here,
    // the indexing below stays inside the text.
    if (text.size() != 12 && !colons) return std::nullopt;
    const std::size_t step = colons ? 3 : 2;
    EthernetAddress out{};
    for (std::size_t i = 0; i < 6; ++i) {
        // The last byte is left out because no colon follows it: its index would be 17, the end of
        // the text.
        if (colons && i < 5 && text[step * i + 2] != ':') return std::nullopt;
        int hi = HexDigit(text[step * i]), lo = HexDigit(text[step * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return out;
}

// Does not test the size itself: callers make sure that the 12 header bytes are there.
Header DecodeHeader(std::span<const std::uint8_t> d) {
    Header h;
    h.direction = GetU8(d, kOffDirection);
    h.command = GetU8(d, kOffCommand);
    h.version = GetU8(d, kOffVersion);
    h.ethernet = GetArray<6>(d, kOffEthernet);
    return h;
}

Bytes EncodeFindRequest() {
    Bytes d(kBareRequestSize, 0);
    BuildDatagramHeader(d, kFindServers, kFindVersion);
    StoreChecksum(d);
    return d;
}

Bytes EncodeRebootRequest(std::uint8_t version, const EthernetAddress& target) {
    Bytes d(kBareRequestSize, 0);
    BuildDatagramHeader(d, kReboot, version);
    PutRaw(d, kOffEthernet, target);
    StoreChecksum(d);
    return d;
}

Bytes EncodeServerDescription(const ServerDescription& s) {
    Bytes d(kDescriptionSize, 0);
    PutHeader(d, s.header);
    PutDescriptionFields(d, s);
    StoreChecksum(d);
    return d;
}

std::optional<ServerDescription> DecodeServerDescription(std::span<const std::uint8_t> d) {
    if (d.size() != kDescriptionSize) return std::nullopt;
    return GetDescriptionFields(d, kNameFieldSize);
}

Bytes EncodeSetPropertiesRequest(const ServerDescription& values, std::uint8_t version,
                                 const EthernetAddress& target) {
    Bytes d(kDescriptionSize, 0);
    BuildDatagramHeader(d, kSetProperties, version);
    // PutDescriptionFields does not touch the header, so the target has to be written here;
    // values.header is not used.
    PutRaw(d, kOffEthernet, target);
    PutDescriptionFields(d, values);
    // The sum is taken over the full layout before the cut. For version 1 the resize drops domain
    // bytes 14 and 15 and the old checksum place, and the sum then overwrites domain bytes 12 and
    // 13 at offsets 52 and 53.
    std::uint16_t sum = DatagramChecksum(d);
    if (version == 1) d.resize(kSetPropertiesV1Size);
    PutU16(d, d.size() - kChecksumSize, sum);
    return d;
}

std::optional<ServerDescription> DecodeSetPropertiesRequest(std::span<const std::uint8_t> d) {
    // The length alone tells the two layouts apart; the version byte is not consulted.
    if (d.size() == kDescriptionSize) return GetDescriptionFields(d, kNameFieldSize);
    if (d.size() == kSetPropertiesV1Size) return GetDescriptionFields(d, kV1DomainBytes);
    return std::nullopt;
}

Bytes EncodeStatusReply(std::uint8_t command, std::uint8_t version, const EthernetAddress& server,
                        std::uint8_t status) {
    Bytes d(kStatusReplySize, 0);
    PutHeader(d, Header{kDirectionReply, command, version, server});
    PutU8(d, kOffStatus, status);
    StoreChecksum(d);
    return d;
}

std::optional<StatusReply> DecodeStatusReply(std::span<const std::uint8_t> d) {
    if (d.size() != kStatusReplySize) return std::nullopt;
    return StatusReply{DecodeHeader(d), GetU8(d, kOffStatus)};
}

Bytes EncodeAddressEchoRequest(std::uint32_t requestNumber) {
    Bytes d(kEchoRequestSize, 0);
    BuildDatagramHeader(d, kAddressEcho, kEchoVersion);
    PutU32(d, kOffRequestNumber, requestNumber);
    StoreChecksum(d);
    return d;
}

// Command and direction are not tested, so the caller has to pick this decoder from the header
// first.
std::optional<std::uint32_t> DecodeAddressEchoRequest(std::span<const std::uint8_t> d) {
    if (d.size() != kEchoRequestSize) return std::nullopt;
    return GetU32(d, kOffRequestNumber);
}

Bytes EncodeAddressEchoReply(std::uint8_t version, const EthernetAddress& server,
                             std::uint32_t requestNumber, const Ipv4Address& seen) {
    Bytes d(kEchoReplySize, 0);
    PutHeader(d, Header{kDirectionReply, kAddressEcho, version, server});
    PutU32(d, kOffRequestNumber, requestNumber);
    PutRaw(d, kOffEchoAddress, seen);
    StoreChecksum(d);
    return d;
}

std::optional<AddressEchoReply> DecodeAddressEchoReply(std::span<const std::uint8_t> d) {
    if (d.size() != kEchoReplySize) return std::nullopt;
    // Braces fill the members in declaration order, so this must follow the struct: header,
    // number, address.
    return AddressEchoReply{DecodeHeader(d), GetU32(d, kOffRequestNumber), GetArray<4>(d, kOffEchoAddress)};
}

}  // namespace nimbrel::datagram
