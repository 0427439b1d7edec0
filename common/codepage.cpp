#include "common/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/texts.h"

namespace nimbrel {
namespace {

// One conversion with iconv; an unconvertible character becomes '?' and the
// conversion goes on, so a field is never lost because of one character.
// Opening a converter costs more than most conversions (every request field
// goes through here), so each thread keeps the ones it opened, and closes
// them when it ends: threads come and go in a server (one per control client).
class ThreadConverters {
public:
    ThreadConverters() = default;
    ThreadConverters(const ThreadConverters&) = delete;
    ThreadConverters& operator=(const ThreadConverters&) = delete;
    ~ThreadConverters() {
        for (auto& [key, cd] : open_) iconv_close(cd);
    }
    iconv_t Get(const char* to, const char* from) {
        const auto key = std::make_pair(std::string(to), std::string(from));
        if (auto it = open_.find(key); it != open_.end()) {
            iconv(it->second, nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
            return it->second;
        }
        iconv_t cd = iconv_open(to, from);
        if (cd != reinterpret_cast<iconv_t>(-1)) open_.emplace(key, cd);
        return cd;
    }

private:
    std::map<std::pair<std::string, std::string>, iconv_t> open_;
};

iconv_t Converter(const char* to, const char* from) {
    thread_local ThreadConverters converters;
    return converters.Get(to, from);
}

std::string Convert(const char* to, const char* from, const char* data, std::size_t size) {
    iconv_t cd = Converter(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(data, size);
    std::string out;
    std::vector<char> buf(size * 4 + 16);
    char* in = const_cast<char*>(data);
    std::size_t inLeft = size;
    while (inLeft > 0) {
        char* o = buf.data();
        std::size_t oLeft = buf.size();
        std::size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buf.data(), o - buf.data());
        if (r == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL: skip one input byte (or one UTF-8 sequence).
            std::size_t skip = 1;
            if (std::string(from) == "UTF-8") {
                auto c = static_cast<unsigned char>(*in);
                skip = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
                if (skip > inLeft) skip = inLeft;
            }
            in += skip;
            inLeft -= skip;
            out.push_back('?');
        }
    }
    return out;
}

}  // namespace

std::string WireCodePage() { return TextBankOffset() == kJapaneseBankOffset ? "CP932" : "CP1252"; }

std::string ToWireBytes(const std::string& utf8) {
    return Convert(WireCodePage().c_str(), "UTF-8", utf8.data(), utf8.size());
}

std::string FromWireBytes(std::span<const std::uint8_t> bytes) {
    return Convert("UTF-8", WireCodePage().c_str(), reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string ToCodePage(const std::string& utf8, const std::string& codePage) {
    return Convert(codePage.c_str(), "UTF-8", utf8.data(), utf8.size());
}

std::string FromCodePage(const std::string& bytes, const std::string& codePage) {
    return Convert("UTF-8", codePage.c_str(), bytes.data(), bytes.size());
}

namespace {

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::uint8_t UpperCp1252(std::uint8_t c) {
    switch (c) {
        case 0x9A: return 0x8A;  // s caron
        case 0x9C: return 0x8C;  // oe
        case 0x9E: return 0x8E;  // z caron
        case 0xFF: return 0x9F;  // y diaeresis
        case 0xF7: return c;     // division sign, between the small letters
        default: break;
    }
    if (c >= 0xE0 && c <= 0xFE) return static_cast<std::uint8_t>(c - 0x20);
    return static_cast<std::uint8_t>(UpperAscii(static_cast<char>(c)));
}

bool Cp932LeadByte(std::uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

}  // namespace

std::string WireUpperCase(const std::string& utf8) {
    std::string wire = ToWireBytes(utf8);
    if (WireCodePage() == "CP932") {
        for (std::size_t i = 0; i < wire.size(); ++i) {
            if (Cp932LeadByte(static_cast<std::uint8_t>(wire[i]))) ++i;  // the trail byte is no letter of its own
            else wire[i] = UpperAscii(wire[i]);
        }
    } else {
        for (char& c : wire) c = static_cast<char>(UpperCp1252(static_cast<std::uint8_t>(c)));
    }
    return FromWireBytes({reinterpret_cast<const std::uint8_t*>(wire.data()), wire.size()});
}

std::size_t Utf8Length(const std::string& text) {
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string Utf8Left(const std::string& text, std::size_t characters) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (n == characters) return text.substr(0, i);
            ++n;
        }
    }
    return text;
}

}  // namespace nimbrel
