// One table row per request: what the request writes and reads, what it
// answers, and how it behaves on a closed protocol file and a failed
// transfer. The jukebox and object tables are checked by the same three
// routines.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/netmgt/netmgt_fixture.h"

namespace nimbrel::testing {

struct Expect {
    Op op;
    std::uint32_t code;
    std::size_t size;
    Bytes bytes;  // writes only: the exact record
};
inline Expect Sent(std::uint32_t code, Bytes record) {
    const std::size_t n = record.size();
    return {Op::Write, code, n, std::move(record)};
}
inline Expect Fetched(std::uint32_t code, std::size_t size) { return {Op::Read, code, size, {}}; }

struct RequestCase {
    std::string label;  // unique, letters and digits
    std::function<std::int64_t(std::int16_t)> call;
    std::vector<std::pair<std::uint32_t, Bytes>> replies;  // queued before the call
    std::vector<Expect> transfers;                          // in order
    std::int64_t result;
    std::int64_t notOpen;
    std::string entry;        // trace entry of the routine that makes the first transfer
    std::string description;  // description of the first transfer
};

inline void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.label; }

// Runs the case against the open server: transfers and result.
void CheckRecords(RecordingChannel& channel, std::int16_t server, const RequestCase& c);
// The protocol file closed: the not-open value, no transfer, no trace line.
void CheckNotOpen(RecordingChannel& channel, std::int16_t server, const RequestCase& c,
                  const std::function<std::string()>& logText);
// The first write fails, then (for a case that reads) the first read: the
// channel error names the description, the routine's entry stays on the stack.
void CheckFailedTransfers(RecordingChannel& channel, std::int16_t server, const RequestCase& c);

}  // namespace nimbrel::testing
