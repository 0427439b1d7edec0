// Turning the server's answers into the command's outcome: the server's
// last error for a refusal, and the same wording the windows use.
#pragma once

#include <cstdint>
#include <string>

#include "cli/cli_error.h"

namespace nimbrel::cli {

// The status of the server's last refusal on this connection, or 0 when it
// cannot tell (the protocol file keeps only the last non-zero status).
std::int32_t LastServerStatus(std::int16_t index);

// "no supervisor rights (198)"; a status the catalogue does not name is
// "server status N".
std::string StatusWords(std::int32_t status);

// Raises the refusal with the status in words: not found (exit 5) and
// forbidden (exit 6) apart from the other refusals (exit 1).
CliError RefusalFor(const std::string& message, std::int32_t status);
[[noreturn]] void RefuseWith(const std::string& message, std::int32_t status);

}  // namespace nimbrel::cli
