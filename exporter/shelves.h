// The status bytes of a shelf scan, one per shelf, sorted into what the
// metrics count: a disc, an empty shelf, a disc in a drive, not scanned yet,
// or the changer's error code for that shelf.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "exporter/snapshot.h"

namespace nimbrel::exporter {

constexpr std::uint8_t kShelfDisc = 0;
constexpr std::uint8_t kShelfEmpty = 4;
constexpr std::uint8_t kShelfInDrive = 10;
constexpr std::uint8_t kShelfNotScanned = 255;

// Adds the bytes of shelves firstShelf, firstShelf + 1 ... to counts and
// errors.
void CountShelves(std::span<const std::uint8_t> bytes, int firstShelf, ShelfCounts& counts,
                  std::vector<ShelfError>& errors);

}  // namespace nimbrel::exporter
