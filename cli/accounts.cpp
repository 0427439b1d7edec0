/*
 * Looks up users and groups on the logged-in server and shows or changes their trustee rights
 * volume by volume. Trustees first makes sure the object exists, then either lets ShowRights print
 * the list or rewrites one entry. Both ways have admin::SetGridData fill a MemoryTrusteeGrid,
 * where volumes start at row 1 and columns 1 to 3 share their index with kChoiceWords and
 * kChoiceMasks. A change counts as done when OwnEntry reads the wanted mask back from the server.
 */
#include "cli/accounts.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "admin/core/global.h"
#include "admin/core/trustee.h"
#include "cli/cli_error.h"
#include "cli/describe.h"
#include "cli/server_status.h"
#include "common/codepage.h"
#include "netmgt/objects_trustees.h"
#include "netmgt/volume_requests.h"

namespace nimbrel::cli {

std::string UpperName(std::string text);

namespace {

// The trustee grid of the administrator's windows, kept in memory.
class MemoryTrusteeGrid : public admin::TrusteeGrid {
public:
    int Rows() const override { return static_cast<int>(rows_.size()); }
    // Keeps at least row 0, so SetRows(0) leaves one row and the loops from row 1 find nothing.
    // Rows added by growing start with an empty volume and no marks.
    void SetRows(int rows) override { rows_.resize(static_cast<std::size_t>(std::max(rows, 1))); }
    std::string VolumeText(int row) const override { return rows_[static_cast<std::size_t>(row)].volume; }
    void SetVolumeText(int row, const std::string& text) override { rows_[static_cast<std::size_t>(row)].volume = text; }
    // The row must lie in 0..Rows()-1 and the column in 0..3, since the indexing does no range
    // check.
    admin::Mark CellMark(int row, int column) const override {
        return rows_[static_cast<std::size_t>(row)].marks[static_cast<std::size_t>(column)];
    }
    void SetCellMark(int row, int column, admin::Mark mark) override {
        rows_[static_cast<std::size_t>(row)].marks[static_cast<std::size_t>(column)] = mark;
    }

private:
    struct Row {
        std::string volume;
        std::array<admin::Mark, 4> marks{admin::Mark::None, admin::Mark::None, admin::Mark::None, admin::Mark::None};
    };
    // The 1 is a row count, as a Row cannot be made from a number, so the grid starts with row 0
    // alone.
    std::vector<Row> rows_{1};
};

// Indexed by grid column, in step with kChoiceMasks: column 2 is "read" and kRightsReadOnly. Index
// 0 stands for no choice and gives an empty word.
constexpr std::array<const char*, 4> kChoiceWords = {"", "none", "read", "write"};
constexpr std::array<std::int16_t, 4> kChoiceMasks = {0, admin::kRightsNone, admin::kRightsReadOnly,
                                                      admin::kRightsReadWrite};

// Any mark other than None counts as offered, the chosen one included. Marks in columns 1 and 3
// give "none,write".
std::string Offered(const MemoryTrusteeGrid& grid, int row) {
    std::string text;
    for (int col = 1; col <= 3; ++col)
        if (grid.CellMark(row, col) != admin::Mark::None) text += (text.empty() ? "" : ",") + std::string(kChoiceWords[col]);
    return text;
}

// Returns the first chosen column, or 0 when none is chosen, which kChoiceWords turns into an
// empty access text.
int Chosen(const MemoryTrusteeGrid& grid, int row) {
    for (int col = 1; col <= 3; ++col)
        if (grid.CellMark(row, col) == admin::Mark::Chosen) return col;
    return 0;
}

// Strips colons and backslashes from the end only: "SYS:\" becomes "SYS", while "SYS:PUBLIC\"
// keeps its inner colon.
std::string VolumeOf(const std::string& path) {
    std::string v = path;
    while (!v.empty() && (v.back() == '\\' || v.back() == ':')) v.pop_back();
    return v;
}

// The object's own trustee entry on the path, if it has one.
std::optional<std::int16_t> OwnEntry(Context& c, const std::string& path, const std::string& name) {
    constexpr int kMaxTrustees = 10000;
    std::string trustee;
    std::int16_t rights = 0;
    // The 1 starts the listing from the first trustee; the calls in the loop pass 0 to go on to
    // the next.
    std::int16_t result = NetMgtGetVolumeTrustees(c.Index(), path, 1, trustee, rights);
    // Any nonzero result ends the search, and the cap ends it even if the server keeps answering.
    // Either way the caller gets no entry.
    for (int n = 0; result == 0 && n < kMaxTrustees; ++n) {
        if (UpperName(admin::TrimBlanks(admin::CutAtZero(trustee))) == UpperName(name)) return rights;
        result = NetMgtGetVolumeTrustees(c.Index(), path, 0, trustee, rights);
    }
    return std::nullopt;
}

void ShowRights(Context& c, std::int16_t type, const std::string& name) {
    MemoryTrusteeGrid grid;
    admin::SetGridData(c.Index(), type, name, grid);
    Table table{{"VOLUME", "RIGHTS", "ACCESS", "OFFERED"}, {}};
    Json list = Json::Array();
    for (int row = 1; row < grid.Rows(); ++row) {
        // Grid row 1 pairs with TrusteeTable entry 0. The table is global, so nothing may refill
        // it between SetGridData and this loop.
        const auto& entry = admin::TrusteeTable[static_cast<std::size_t>(row - 1)];
        int chosen = Chosen(grid, row);
        table.rows.push_back({VolumeOf(grid.VolumeText(row)), "0x" + Hex(static_cast<std::uint16_t>(entry.EffectiveRights)),
                              kChoiceWords[static_cast<std::size_t>(chosen)], Offered(grid, row)});
        Json j = Json::Object();
        j.Set("volume", VolumeOf(grid.VolumeText(row)));
        // The cast to unsigned keeps a mask with its top bit set from showing as negative: -2 is
        // reported as 65534.
        j.Set("effectiveRights", static_cast<std::uint16_t>(entry.EffectiveRights));
        j.Set("access", kChoiceWords[static_cast<std::size_t>(chosen)]);
        Json offered = Json::Array();
        for (int col = 1; col <= 3; ++col)
            if (grid.CellMark(row, col) != admin::Mark::None) offered.Add(kChoiceWords[static_cast<std::size_t>(col)]);
        j.Set("offered", std::move(offered));
        list.Add(std::move(j));
    }
    c.out.Doc().Set("trustees", std::move(list));
    table.Print(c.out.Text());
}

}  // namespace

// The code page's upper case, as the administrator stores names: "josé" is "JOSÉ".
std::string UpperName(std::string text) { return WireUpperCase(text); }

void SelectForAccounts(Context& c) {
    c.Login();
    // Set after Login has returned, so a login that throws leaves the earlier selection in place.
    admin::SelectedServer = c.Index();
}

bool ObjectExists(Context& c, const std::string& name, std::int16_t type) {
    ObjectId id = 0;
    // The call's result is not used: id starts at 0 and still being 0 afterwards means there is no
    // such object.
    NetMgtGetObjectID(c.Index(), name, type, id);
    return id != 0;
}

ObjectId RequireObject(Context& c, const std::string& name, std::int16_t type) {
    ObjectId id = 0;
    NetMgtGetObjectID(c.Index(), name, type, id);
    if (id == 0)
        throw NotFound("no " + std::string(type == kObjectTypeUser ? "user" : "group") + " " + name + " on this server");
    return id;
}

std::vector<std::string> CleanNames(const std::vector<std::string>& list, int count) {
    std::vector<std::string> names;
    // Bounded by both the reported count and the list's real size, so a count larger than the list
    // reads nothing past its end.
    for (int i = 0; i < count && i < static_cast<int>(list.size()); ++i) {
        std::string n = admin::TrimBlanks(admin::CutAtZero(list[static_cast<std::size_t>(i)]));
        // Entries left empty by the trimming are dropped; duplicates stay.
        if (!n.empty()) names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void Trustees(Context& c, std::int16_t type, const std::string& name, std::size_t word) {
    RequireObject(c, name, type);
    // No word at this position means show. Otherwise, with word = 1, "set" is words[1], the volume
    // words[2] and the choice words[3].
    if (c.args.words.size() <= word) {
        ShowRights(c, type, name);
        return;
    }
    if (c.args.words[word] != "set") throw UsageError("unknown '" + c.args.words[word] + "': use set VOLUME none|read|write");
    // Upper-cased and stripped like the grid's names below, so "sys:" finds the volume SYS.
    std::string volume = UpperName(Word(c.args, word + 1, "VOLUME"));
    while (!volume.empty() && (volume.back() == ':' || volume.back() == '\\')) volume.pop_back();
    const std::string& choice = Word(c.args, word + 2, "none, read or write");
    NoMoreWords(c.args, word + 3);
    // The search skips the empty word at index 0, so an empty argument is refused instead of
    // selecting column 0.
    auto wanted = std::find(kChoiceWords.begin() + 1, kChoiceWords.end(), choice);
    if (wanted == kChoiceWords.end()) throw UsageError("rights must be none, read or write, not '" + choice + "'");
    int column = static_cast<int>(wanted - kChoiceWords.begin());

    MemoryTrusteeGrid grid;
    admin::SetGridData(c.Index(), type, name, grid);
    // Ends with row equal to grid.Rows() when no volume matches, which the next check turns into a
    // refusal before any cell is read.
    int row = 1;
    while (row < grid.Rows() && UpperName(VolumeOf(grid.VolumeText(row))) != volume) ++row;
    if (row >= grid.Rows()) throw Refused("volume " + volume + " offers no trustee rights here (see the list without 'set')");
    // Refused before anything is sent, so the existing entry stays untouched when the volume does
    // not offer this choice.
    if (grid.CellMark(row, column) == admin::Mark::None)
        throw UsageError("volume " + volume + " offers only " + Offered(grid, row));
    // Only this volume's entry is rewritten; the window's OK would also rewrite
    // every other row whose rights are not exactly one of the three choices.
    ObjectId object = RequireObject(c, name, type);
    const std::string path = grid.VolumeText(row);
    // The old entry goes first, then the new one is added. Neither result is looked at here; the
    // read-back below decides.
    NetMgtDeleteTrusteeFromObject(c.Index(), object, path);
    NetMgtAddTrusteeToObject(c.Index(), object, path, kChoiceMasks[static_cast<std::size_t>(column)]);
    // Effective rights also carry the groups' rights, so the check reads the
    // object's own entry on the volume.
    const std::int16_t mask = kChoiceMasks[static_cast<std::size_t>(column)];
    // A missing entry is compared as mask 0.
    if (OwnEntry(c, VolumeOf(path), name).value_or(0) != mask)
        RefuseWith("Cannot set the trustee rights of " + name + " on " + volume + ".", LastServerStatus(c.Index()));
    c.out.Text() << name << " now has " << choice << " access on " << volume << "\n";
    c.out.Doc().Set("volume", volume);
    c.out.Doc().Set("access", choice);
}

}  // namespace nimbrel::cli
