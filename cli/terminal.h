// The terminal: secret entry without echo and single keys for dialogs.
#pragma once

#include <optional>
#include <string>

namespace nimbrel::cli {

bool StdinIsTerminal();
bool StderrIsTerminal();

// Prompts on stderr and reads one line from the terminal with echo off; the
// terminal is restored on every way out (Ctrl-C included). nullopt at end of input.
std::optional<std::string> ReadSecret(const std::string& prompt);

// Prompts on stderr and reads one key without waiting for Enter.
// nullopt at end of input.
std::optional<char> ReadKey(const std::string& prompt);

}  // namespace nimbrel::cli
