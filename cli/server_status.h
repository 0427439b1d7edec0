// Turning the server's answers into the command's outcome: the server's
// last error for a refusal, and the same wording the windows use.
#pragma once

#include <cstdint>
#include <string>

namespace nimbrel::cli {

// The status of the server's last refusal on this connection, or 0 when it
// cannot tell (the protocol file keeps only the last non-zero status).
std::int32_t LastServerStatus(std::int16_t index);

// Raises Refused(message + " (status N)") with the status given.
[[noreturn]] void RefuseWith(const std::string& message, std::int32_t status);

}  // namespace nimbrel::cli
