/*
 * Reads and edits initialization files, loading the file afresh for each lookup or change. Parse
 * cuts the bytes into classified lines, FindSection and FindKey locate one of them, and
 * WriteSettingText alters the line list before Save writes it back. Save joins the raw text of the
 * lines, so comments and lines of no known kind survive an edit. The one state kept between calls
 * is the redirected name and path, which SettingsFilePath consults for bare names.
 */
#include "common/settings.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "common/codepage.h"

namespace nimbrel {
namespace {

// Applied on reading only, to defaults as well as to values; the file keeps a longer value whole.
constexpr std::size_t kMaxValueCharacters = 1023;

// The casts matter: tolower is undefined for negative values, which bytes of UTF-8 text become
// where char is signed.
bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string Trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    std::size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// One line of the file as read, with what it means.
struct Line {
    // What Save writes back; a change to name or value alone does not reach the file.
    std::string raw;
    enum Kind { kOther, kSection, kKey } kind = kOther;
    std::string name;   // section or key name
    std::string value;  // key value
};

// Sorts by the first character before looking for '=', so a '[' line is never a key, even without
// its ']'. Blank lines, ';' comments and lines starting with '=' stay kOther. For example, the
// line Name = "a b" gives the name Name and the value a b: blanks around both go first, then one
// pair of quotes. The size test keeps a value that is a lone quote.
Line Classify(const std::string& raw) {
    Line line{raw};
    std::string t = Trim(raw);
    if (!t.empty() && t.front() == '[') {
        std::size_t close = t.find(']');
        if (close != std::string::npos) {
            line.kind = Line::kSection;
            line.name = Trim(t.substr(1, close - 1));
        }
        return line;
    }
    std::size_t eq = t.find('=');
    if (eq != std::string::npos && eq > 0 && t.front() != ';') {
        line.kind = Line::kKey;
        line.name = Trim(t.substr(0, eq));
        line.value = Trim(t.substr(eq + 1));
        if (line.value.size() >= 2 && line.value.front() == '"' && line.value.back() == '"')
            line.value = line.value.substr(1, line.value.size() - 2);
    }
    return line;
}

struct IniFile {
    std::vector<Line> lines;
    std::string eol = "\n";
    // False when the file could not be opened; Save then does not take its shortcut for unchanged
    // text.
    bool exists = false;
    std::string read;  // the file's bytes as loaded
};

// One CR LF anywhere makes CR LF the line end of the whole file at the next save. A final line end
// adds no empty line: "a=1\n" and "a=1" both give one line, and Save ends either with a line end.
IniFile Parse(const std::string& all) {
    IniFile f;
    if (all.find("\r\n") != std::string::npos) f.eol = "\r\n";
    std::size_t pos = 0;
    while (pos < all.size()) {
        std::size_t nl = all.find('\n', pos);
        std::string raw = all.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        f.lines.push_back(Classify(raw));
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
    return f;
}

// A file that cannot be opened gives an empty IniFile, so lookups fall through to their defaults.
IniFile Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::stringstream ss;
    ss << in.rdbuf();
    IniFile f = Parse(ss.str());
    f.exists = true;
    f.read = std::move(ss).str();
    return f;
}

// Index of the first section line named section, or -1.
long FindSection(const IniFile& f, const std::string& section) {
    // The first match wins; keys under a later section of the same name are not searched.
    for (std::size_t i = 0; i < f.lines.size(); ++i)
        if (f.lines[i].kind == Line::kSection && EqualNoCase(f.lines[i].name, section)) return static_cast<long>(i);
    return -1;
}

// One past the last line that belongs to the section starting at s.
std::size_t SectionEnd(const IniFile& f, std::size_t s) {
    // For the last section this is the number of lines, a valid end for loops and erasing.
    std::size_t i = s + 1;
    while (i < f.lines.size() && f.lines[i].kind != Line::kSection) ++i;
    return i;
}

// Accepts the -1 of FindSection and passes it on, so the two calls can be chained without a test
// between them. Of duplicate keys the first counts.
long FindKey(const IniFile& f, long s, const std::string& key) {
    if (s < 0) return -1;
    std::size_t end = SectionEnd(f, static_cast<std::size_t>(s));
    for (std::size_t i = static_cast<std::size_t>(s) + 1; i < end; ++i)
        if (f.lines[i].kind == Line::kKey && EqualNoCase(f.lines[i].name, key)) return static_cast<long>(i);
    return -1;
}

// A key's value (cut at the classic length), else the default.
std::string TextOf(const IniFile& f, const std::string& section, const std::string& key,
                   const std::string& defaultValue) {
    long k = FindKey(f, FindSection(f, section), key);
    if (k < 0) return Utf8Left(defaultValue, kMaxValueCharacters);
    return Utf8Left(f.lines[static_cast<std::size_t>(k)].value, kMaxValueCharacters);
}

// Creates each missing parent in turn: for /a/b/c.ini it makes /a, then /a/b. Starting at 1 skips
// the root's slash. Results are ignored because a folder that exists also reports an error; Save
// gives up when it cannot create its temporary file.
void MakeFolders(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return;
    std::string dir = path.substr(0, slash);
    for (std::size_t p = 1; p <= dir.size(); ++p)
        if (p == dir.size() || dir[p] == '/') ::mkdir(dir.substr(0, p).c_str(), 0755);
}

// write may take only part of the data, so the rest is offered again; a result of zero counts as
// failure, which keeps the loop from spinning.
bool WriteAll(int fd, const std::string& data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Written to a temporary file beside the target and renamed over it, so a
// reader never sees half a file. The file may hold saved passwords: the
// temporary file is made private and given the target's mode before any
// line is written, and a new file stays private.
void Save(const std::string& path, const IniFile& f) {
    std::string text;
    for (const auto& l : f.lines) text += l.raw + f.eol;
    // A window's place is saved at every hide, mostly unchanged: the same
    // bytes again would cost a new file and a rename for nothing.
    if (f.exists && text == f.read) return;
    MakeFolders(path);
    // Mode for a file that does not exist yet; an existing one passes on its permission bits,
    // without the file type.
    mode_t mode = S_IRUSR | S_IWUSR;
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0) mode = old.st_mode & 07777;
    // mkostemp replaces the X's in this string, so tmp then holds the real name for rename and
    // unlink.
    std::string tmp = path + ".tmp.XXXXXX";
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return;
    const bool written = ::fchmod(fd, mode) == 0 && WriteAll(fd, text);
    // The order of the tests matters: close runs in every case, and rename only after a full write
    // and a good close. On failure the target keeps its old content and the temporary file is
    // removed.
    if (::close(fd) != 0 || !written || ::rename(tmp.c_str(), path.c_str()) != 0) ::unlink(tmp.c_str());
}

}  // namespace

// A variable set to an empty string counts as unset; with none of the three, the current folder is
// used.
std::string SettingsFolder() {
    if (const char* d = std::getenv("NIMBREL_CONFIG_DIR"); d && *d) return d;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return std::string(x) + "/nimbrel";
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.config/nimbrel";
    return ".";
}

namespace {
// A bare name a program was told to find elsewhere (nimbrel --config FILE).
std::string redirectedName, redirectedPath;
}  // namespace

// Holds one redirection: a second call replaces the first, and an empty fileName switches it off.
void RedirectSettingsFile(const std::string& fileName, const std::string& path) {
    redirectedName = fileName;
    redirectedPath = path;
}

std::string SettingsFilePath(const std::string& fileName) {
    // Tested first, so a name with a slash is never redirected.
    if (fileName.find('/') != std::string::npos) return fileName;
    if (!redirectedName.empty() && EqualNoCase(fileName, redirectedName)) return redirectedPath;
    std::string folder = SettingsFolder();
    if (DIR* d = ::opendir(folder.c_str())) {
        std::string found;
        while (dirent* e = ::readdir(d)) {
            // Returns the spelling found on disk, so a write updates that file instead of creating
            // a second one that differs in case.
            if (EqualNoCase(e->d_name, fileName)) {
                found = e->d_name;
                break;
            }
        }
        ::closedir(d);
        if (!found.empty()) return folder + "/" + found;
    }
    return folder + "/" + fileName;
}

std::string ReadSettingText(const std::string& section, const std::string& key, const std::string& defaultValue,
                            const std::string& fileName) {
    return TextOf(Load(SettingsFilePath(fileName)), section, key, defaultValue);
}

// Reads an optional sign and the digits up to the first other character: "12ab" gives 12 and "ab"
// gives 0. The default serves only a key that is not there.
std::int32_t ReadSettingInt(const std::string& section, const std::string& key, std::int32_t defaultValue,
                            const std::string& fileName) {
    IniFile f = Load(SettingsFilePath(fileName));
    long k = FindKey(f, FindSection(f, section), key);
    if (k < 0) return defaultValue;
    const std::string& v = f.lines[static_cast<std::size_t>(k)].value;
    std::size_t i = 0;
    bool negative = false;
    if (i < v.size() && (v[i] == '-' || v[i] == '+')) negative = v[i++] == '-';
    std::int64_t n = 0;
    for (; i < v.size() && std::isdigit(static_cast<unsigned char>(v[i])); ++i) {
        n = n * 10 + (v[i] - '0');
        // Stops before the 64-bit sum can overflow. Values up to 4294967295 are read whole and
        // then wrap into 32 bits, so 4294967295 becomes -1.
        if (n > 0xFFFFFFFFLL) break;
    }
    return static_cast<std::int32_t>(negative ? -n : n);
}

void WriteSettingText(const std::string& section, const std::optional<std::string>& key,
                      const std::optional<std::string>& value, const std::string& fileName) {
    const std::string path = SettingsFilePath(fileName);
    IniFile f = Load(path);
    long s = FindSection(f, section);

    if (!key) {
        if (s < 0) return;
        auto first = f.lines.begin() + s;
        // Takes the header and everything up to the next one, comments and blank lines included.
        f.lines.erase(first, f.lines.begin() + static_cast<long>(SectionEnd(f, static_cast<std::size_t>(s))));
        Save(path, f);
        return;
    }
    long k = FindKey(f, s, *key);
    if (!value) {
        if (k < 0) return;
        f.lines.erase(f.lines.begin() + k);
        Save(path, f);
        return;
    }
    const std::string& text = *value;
    // A later read passes through Classify again, so a value written with quotes around it comes
    // back without them.
    Line line = Classify(*key + "=" + text);
    line.value = text;  // stored as given, quotes and all
    if (k >= 0) {
        // Keeps the line's position but takes the caller's spelling of the key.
        f.lines[static_cast<std::size_t>(k)] = line;
    } else if (s >= 0) {
        // After the section's last key or text line, before trailing blank lines.
        std::size_t end = SectionEnd(f, static_cast<std::size_t>(s));
        // With the header at 0, a key at 1, a blank at 2 and the next section at 3, at moves from
        // 3 to 2 and the new line goes before the blank. The bound keeps it below the header.
        std::size_t at = end;
        while (at > static_cast<std::size_t>(s) + 1 && Trim(f.lines[at - 1].raw).empty()) --at;
        f.lines.insert(f.lines.begin() + static_cast<long>(at), line);
    } else {
        // Sets the new section apart with one blank line, unless the file is empty or already ends
        // in one.
        if (!f.lines.empty() && !Trim(f.lines.back().raw).empty()) f.lines.push_back(Classify(""));
        f.lines.push_back(Classify("[" + section + "]"));
        f.lines.push_back(line);
    }
    Save(path, f);
}

// Works on the given bytes alone; no path lookup or redirection takes part.
std::string ReadSettingTextIn(const std::string& content, const std::string& section, const std::string& key,
                              const std::string& defaultValue) {
    return TextOf(Parse(content), section, key, defaultValue);
}

}  // namespace nimbrel
