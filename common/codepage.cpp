#include "common/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <utility>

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
    // Straight into the result: no second buffer to copy from.
    std::string out(size * 4 + 16, '\0');
    std::size_t used = 0;
    char* in = const_cast<char*>(data);
    std::size_t inLeft = size;
    while (inLeft > 0) {
        char* o = out.data() + used;
        std::size_t oLeft = out.size() - used;
        std::size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        used = static_cast<std::size_t>(o - out.data());
        if (r == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            // EILSEQ or EINVAL: skip one input byte (or one UTF-8 sequence).
            std::size_t skip = 1;
            if (std::strcmp(from, "UTF-8") == 0) {
                auto c = static_cast<unsigned char>(*in);
                skip = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
                if (skip > inLeft) skip = inLeft;
            }
            in += skip;
            inLeft -= skip;
            if (used == out.size()) out.resize(out.size() * 2);
            out[used++] = '?';
        }
    }
    out.resize(used);
    return out;
}

bool AllBelow0x80(const char* data, std::size_t size) {
    unsigned char any = 0;
    for (std::size_t i = 0; i < size; ++i) any |= static_cast<unsigned char>(data[i]);
    return any < 0x80;
}

// Whether iconv gives every byte below 0x80 back as itself, both ways, in
// the code page: asked of iconv once, so a code page that maps one of them
// elsewhere (a yen sign for 0x5C, say) keeps going through iconv.
bool AsciiStaysItself(const char* codePage) {
    std::string ascii(0x80, '\0');
    for (std::size_t i = 0; i < ascii.size(); ++i) ascii[i] = static_cast<char>(i);
    return Convert("UTF-8", codePage, ascii.data(), ascii.size()) == ascii &&
           Convert(codePage, "UTF-8", ascii.data(), ascii.size()) == ascii;
}

// Names and most fields are plain ASCII; for those the conversion would
// hand back the same bytes, so iconv is not asked.
bool ConvertsUnchanged(const char* codePage, const char* data, std::size_t size) {
    if (!AllBelow0x80(data, size)) return false;
    if (std::strcmp(codePage, "CP1252") == 0) {
        static const bool unchanged = AsciiStaysItself("CP1252");
        return unchanged;
    }
    if (std::strcmp(codePage, "CP932") == 0) {
        static const bool unchanged = AsciiStaysItself("CP932");
        return unchanged;
    }
    return false;
}

const char* WireCodePageName() { return TextBankOffset() == kJapaneseBankOffset ? "CP932" : "CP1252"; }

std::string ToPage(const char* codePage, const char* data, std::size_t size) {
    if (ConvertsUnchanged(codePage, data, size)) return std::string(data, size);
    return Convert(codePage, "UTF-8", data, size);
}

std::string FromPage(const char* codePage, const char* data, std::size_t size) {
    if (ConvertsUnchanged(codePage, data, size)) return std::string(data, size);
    return Convert("UTF-8", codePage, data, size);
}

}  // namespace

std::string WireCodePage() { return WireCodePageName(); }

std::string ToWireBytes(const std::string& utf8) { return ToPage(WireCodePageName(), utf8.data(), utf8.size()); }

std::string FromWireBytes(std::span<const std::uint8_t> bytes) {
    return FromPage(WireCodePageName(), reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string ToCodePage(const std::string& utf8, const std::string& codePage) {
    return ToPage(codePage.c_str(), utf8.data(), utf8.size());
}

std::string FromCodePage(const std::string& bytes, const std::string& codePage) {
    return FromPage(codePage.c_str(), bytes.data(), bytes.size());
}

std::string ConvertWithIconv(const std::string& bytes, const std::string& to, const std::string& from) {
    return Convert(to.c_str(), from.c_str(), bytes.data(), bytes.size());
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
    if (std::strcmp(WireCodePageName(), "CP932") == 0) {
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
