/*
 * Scans the arguments for a help or version request and prints the answer. The argc/argv form
 * drops the program name and hands the rest to the vector form with std::cout; an empty result
 * tells the caller to carry on.
 */
#include "common/command_line.h"

#include <iostream>

#include "common/version.h"

namespace nimbrel {

std::string VersionLine(std::string_view program) { return std::string(program) + " " + SuiteVersion(); }

std::optional<int> AnswerHelpOrVersion(const std::vector<std::string>& args, std::string_view program,
                                       std::string_view usage, std::ostream& out) {
    for (const std::string& a : args) {
        // Whichever request comes first is answered alone: "--version --help" prints just the
        // version.
        if (a == "--") break;
        if (a == "--help" || a == "-h") {
            out << usage;
            if (!usage.empty() && usage.back() != '\n') out << '\n';
            return 0;
        }
        if (a == "--version") {
            out << VersionLine(program) << '\n';
            return 0;
        }
    }
    return std::nullopt;
}

std::optional<int> AnswerHelpOrVersion(int argc, char** argv, std::string_view program, std::string_view usage) {
    // With argc 0 there is no program name to skip, and the range stays empty.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::optional<int> status = AnswerHelpOrVersion(args, program, usage, std::cout);
    if (status) std::cout.flush();
    return status;
}

}  // namespace nimbrel
