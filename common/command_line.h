// --help and --version, answered before a program opens a window, a bus
// connection or a socket, so that they work without a display.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel {

// "Tarlow 4.10"
std::string VersionLine(std::string_view program);

// When args (without the program name) ask for --help or --version, prints
// the usage or VersionLine to out and returns the exit status 0; otherwise
// nullopt. Arguments after "--" are the program's own.
std::optional<int> AnswerHelpOrVersion(const std::vector<std::string>& args, std::string_view program,
                                       std::string_view usage, std::ostream& out);
std::optional<int> AnswerHelpOrVersion(int argc, char** argv, std::string_view program, std::string_view usage);

}  // namespace nimbrel
