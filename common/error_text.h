// Texts of error numbers as the log prints them after "(n) ", each number
// looked up in the table of its own space.
#pragma once

#include <cstdint>
#include <string>

#include "common/error.h"

namespace nimbrel {

std::string ErrorText(const ErrorNumber& number);

// The run-time's own numbers (5 "Invalid procedure call or argument" ...).
std::string RuntimeErrorText(std::int32_t number);
// errno values: the C library's text.
std::string SystemErrorText(std::int32_t number);
// Socket codes (10035 would-block ...).
std::string SocketErrorText(std::int32_t number);

}  // namespace nimbrel
