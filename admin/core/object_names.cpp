/*
 * Checks a name by turning it into wire bytes and back: a changed result means the code page
 * cannot hold it, and the length limit applies to the wire bytes, not to the text as typed.
 */
#include "admin/core/object_names.h"

#include <cstring>
#include <span>

#include "common/codepage.h"
#include "common/texts.h"

namespace nimbrel::admin {

namespace {
constexpr int kTextTooLong = 1390;
constexpr int kTextBadCharacter = 1391;
constexpr int kTextNotInCodePage = 1392;
constexpr int kTextFullNameTooLong = 1408;
constexpr const char* kRefused = " /\\:,*?;\"";
}  // namespace

int ObjectNameProblem(const std::string& name) {
    if (name.empty()) return 0;
    // The unsigned type matters: as a signed char, byte 0xE9 would be -23 and fall under the
    // control-character test.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || std::strchr(kRefused, c)) return kTextBadCharacter;
    const std::string wire = ToWireBytes(name);
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(wire.data()), wire.size());
    if (FromWireBytes(bytes) != name) return kTextNotInCodePage;
    // Tested after the round trip, so a name that is both too long and not representable gets the
    // code page message.
    if (wire.size() > kLongestObjectNameBytes) return kTextTooLong;
    return 0;
}

int FullNameProblem(const std::string& fullName) {
    const std::string wire = ToWireBytes(fullName);
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(wire.data()), wire.size());
    if (FromWireBytes(bytes) != fullName) return kTextNotInCodePage;
    if (wire.size() > kLongestFullNameBytes) return kTextFullNameTooLong;
    return 0;
}

std::string ObjectNameMessage(int textId, const std::string& name) {
    return LoadText(textId, {{"|1", name}, {"|2", std::to_string(ToWireBytes(name).size())}});
}

}  // namespace nimbrel::admin
