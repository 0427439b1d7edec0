/*
 * Turns a decoded jukebox record into one line of text by filling word templates with its numbers.
 * JukeboxConfiguration appends the counts, then a hexadecimal group per drive, then the changer's
 * place; the words come from the caller, so the same steps serve any language.
 */
#include "netmgt/jukebox_description.h"

#include <cstdio>

#include "common/texts.h"

namespace nimbrel {

namespace {

constexpr std::uint32_t kKindMask = 0xFF000000u;
constexpr std::uint32_t kKindBoard = 0x80000000u;
constexpr std::uint32_t kKindSerial = 0x40000000u;
constexpr std::uint32_t kKindLun = 0x20000000u;

std::string Hex(std::int16_t value) {
    char text[8];
    // Going through 16 bits unsigned keeps a negative value to four digits: -1 gives FFFF, which
    // fits the buffer.
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(static_cast<std::uint16_t>(value)));
    return text;
}

std::string N(int value) { return std::to_string(value); }

}  // namespace

const JukeboxWords& EnglishJukeboxWords() {
    static const JukeboxWords words{"|1 Shelves, |2 Drive=",
                                    "|1 Shelves, |2 Drives=",
                                    ", Changer on board |1, SCSI id |2, LUN |3",
                                    ", Serial ID=|1",
                                    ", COM|1-|2",
                                    ", LUN Changer on SCSI board |1, ID |2",
                                    ", Changer on SCSI board |1, ID |2"};
    return words;
}

std::string JukeboxConfiguration(const JukeboxRecord& r, const JukeboxWords& words, std::string_view afterLaterDrives) {
    std::string text = ReplacePlaceholders(r.DriveCount == 1 ? words.oneDrive : words.drives,
                                           {{"|1", N(r.ShelfCount)}, {"|2", N(r.DriveCount)}});
    // The count printed above is the record's own; only this loop is clamped, so a DriveCount of
    // 12 prints 12 but lists eight drives.
    const std::size_t drives = JukeboxDrivesInTable(r);
    for (std::size_t i = 0; i < drives; ++i) {
        if (i > 0) text += " ";
        // No separators: board 0, id 10, LUN 0 reads 0A0.
        text += Hex(r.DriveTableA[i]) + Hex(r.DriveTableB[i]) + Hex(r.DriveTableC[i]);
        if (i >= kJukeboxDrivesOnOneLine) text += afterLaterDrives;
    }
    // The whole top byte must match: 0xC0 equals neither board nor serial and takes the last
    // branch.
    const auto kind = static_cast<std::uint32_t>(r.ChangerKind) & kKindMask;
    const auto& a = r.ChangerAddress;
    if (kind == kKindBoard) {
        text += ReplacePlaceholders(words.onBoard, {{"|1", N(a[0])}, {"|2", N(a[1])}, {"|3", N(a[2])}});
    } else if (kind == kKindSerial) {
        if (r.SerialCheck != -1) text += ReplacePlaceholders(words.serialId, {{"|1", N(a[0])}});
        text += ReplacePlaceholders(words.comPort, {{"|1", N(a[1])}, {"|2", N(a[2])}});
    } else {
        // Board and id of drive 0: the changer answers on its bus.
        text += ReplacePlaceholders(kind == kKindLun ? words.lunOnScsi : words.onScsi,
                                    {{"|1", N(r.DriveTableA[0])}, {"|2", N(r.DriveTableB[0])}});
    }
    return text;
}

}  // namespace nimbrel
