// Settings files from anywhere: reading any text finds a value or the
// default, a key written with a plain name reads back as written and is gone
// once deleted.
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "common/settings.h"

namespace {

const std::string& FilePath() {
    static const std::string path = [] {
        char folder[] = "/tmp/settings-fuzz-XXXXXX";
        if (!::mkdtemp(folder)) std::abort();
        return std::string(folder) + "/fuzz.ini";
    }();
    return path;
}

bool Plain(const std::string& s) {
    if (s.empty()) return false;
    for (unsigned char c : s)
        if (!std::isalnum(c)) return false;
    return true;
}

}  // namespace

// Input: "SECTION\nKEY\n" then the file's text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string all(reinterpret_cast<const char*>(data), size);
    std::size_t first = all.find('\n');
    std::size_t second = first == std::string::npos ? std::string::npos : all.find('\n', first + 1);
    if (second == std::string::npos) return 0;
    const std::string section = all.substr(0, first);
    const std::string key = all.substr(first + 1, second - first - 1);
    const std::string& path = FilePath();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << all.substr(second + 1);
    }
    nimbrel::ReadSettingText(section, key, "default", path);
    nimbrel::ReadSettingInt(section, key, 7, path);
    if (Plain(section) && Plain(key)) {
        nimbrel::WriteSettingText(section, key, std::string("v1"), path);
        if (nimbrel::ReadSettingText(section, key, "", path) != "v1") std::abort();
        // Deleting takes the written entry away (a second one of the same
        // name that the file already had may then show, as in any such file).
        nimbrel::WriteSettingText(section, key, std::nullopt, path);
        if (nimbrel::ReadSettingText(section, key, "gone", path) == "v1") std::abort();
    }
    ::unlink(path.c_str());
    return 0;
}
