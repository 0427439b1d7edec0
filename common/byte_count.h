// Byte counts of disks as servers report them, and how they read for people.
// A server gives a disk's size as clusters x sectors per cluster x bytes per
// sector, three 32-bit factors: up to 96 bits, so the count is kept in 128
// bits and never clipped.
#pragma once

#include <cstdint>
#include <string>

namespace nimbrel {

__extension__ typedef unsigned __int128 ByteCount;

// clusters x sectorsPerCluster x bytesPerSector, exact for any three factors.
ByteCount ClusterBytes(std::uint32_t clusters, std::uint32_t sectorsPerCluster, std::uint32_t bytesPerSector);

// Plain decimal digits: "16384000000".
std::string ByteDigits(ByteCount bytes);
// Digits in groups of three with commas: "16,384,000,000" (the exact count
// shown beside or behind a human one).
std::string GroupedBytes(ByteCount bytes);
// Binary units (1 KiB = 1024 bytes), one decimal below 100 of a unit:
// "512 B", "1.5 KiB", "15.3 GiB", "4.0 GiB", "512 GiB". The unit symbols are
// the same in every text bank.
std::string HumanBytes(ByteCount bytes);

}  // namespace nimbrel
