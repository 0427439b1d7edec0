/*
 * Tallies scan bytes by value; a byte outside the four named values counts as an error and is kept
 * with its shelf number.
 */
#include "exporter/shelves.h"

namespace nimbrel::exporter {

void CountShelves(std::span<const std::uint8_t> bytes, int firstShelf, ShelfCounts& counts,
                  std::vector<ShelfError>& errors) {
    int shelf = firstShelf;
    for (std::uint8_t b : bytes) {
        switch (b) {
        case kShelfDisc: ++counts.disc; break;
        case kShelfEmpty: ++counts.empty; break;
        case kShelfInDrive: ++counts.inDrive; break;
        case kShelfNotScanned: ++counts.unscanned; break;
        default:
            // With firstShelf 5, the bytes 0, 4, 9 record shelf 7 with code 9.
            ++counts.error;
            errors.push_back({shelf, b});
        }
        ++shelf;
    }
}

}  // namespace nimbrel::exporter
