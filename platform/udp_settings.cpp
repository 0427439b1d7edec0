/*
 * Builds the datagram settings in layers: defaults, then the settings file, then the environment.
 * Both parsers write their target only when the whole text is valid, so a bad value leaves the
 * layer below in force.
 */
#include "platform/udp_settings.h"

#include <cstdlib>

#include "common/settings.h"

namespace nimbrel::platform {

namespace {

bool ParsePort(const std::string& text, std::uint16_t& port) {
    // Five digits at most keep the sum small: "65536" gets past this and fails the range check,
    // "00080" is port 80.
    if (text.empty() || text.size() > 5) return false;
    unsigned long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<unsigned long>(c - '0');
    }
    if (v == 0 || v > 65535) return false;
    port = static_cast<std::uint16_t>(v);
    return true;
}

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

}  // namespace

bool ParseDottedAddress(const std::string& text, std::array<std::uint8_t, 4>& address) {
    std::array<std::uint8_t, 4> out{};
    std::size_t pos = 0;
    for (std::size_t part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != '.') return false;
            ++pos;
        }
        std::size_t digits = 0;
        unsigned v = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            // Three digits at most per part, read as decimal even with leading zeros: "010" is 10,
            // while "256" fails the check below.
            if (++digits > 3) return false;
            v = v * 10 + static_cast<unsigned>(text[pos++] - '0');
        }
        if (digits == 0 || v > 255) return false;
        out[part] = static_cast<std::uint8_t>(v);
    }
    if (pos != text.size()) return false;
    address = out;
    return true;
}

DatagramSettings ReadDatagramSettings() {
    DatagramSettings s;
    const std::string file = kDatagramSettingsFile;
    // Results are ignored on purpose: false means the port stays as it was. Later calls win, so
    // the order sets the precedence.
    ParsePort(ReadSettingText("Datagram", "Port", "", file), s.port);
    ParseDottedAddress(ReadSettingText("Datagram", "BroadcastAddress", "", file), s.broadcastAddress);
    ParsePort(Env("NIMBREL_DATAGRAM_PORT"), s.port);
    ParseDottedAddress(Env("NIMBREL_BROADCAST_ADDRESS"), s.broadcastAddress);
    return s;
}

}  // namespace nimbrel::platform
