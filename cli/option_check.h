// Every option checked against its verb and for its value before the verb
// runs, so that nothing reaches a server from a call that would stop on a
// bad option later.
#pragma once

#include <string>

#include "cli/args.h"
#include "datagram/format.h"

namespace nimbrel::cli {

struct Verb;

// Raises a usage error for an option the verb does not take or a value it
// could never use.
void CheckOptions(const Args& args, const Verb& verb);

// Four decimal numbers 0..255, not the all-ones address.
datagram::Ipv4Address AddressOption(const std::string& text, const std::string& what);
// Upper-cased, blanks trimmed, 1..limit characters.
std::string NameOption(const std::string& text, std::size_t limit, const std::string& what);
// VOLUME:PATH with no "." or ".." element.
void CheckHomeOption(const std::string& text);

}  // namespace nimbrel::cli
