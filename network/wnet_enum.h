// Module WNet: the walk of the Microsoft network that lists the Nimbrel
// servers in section "SMB SERVERS".
#pragma once

#include <cstdint>
#include <string>

#include "platform/network_client.h"

namespace nimbrel {

// Walks the resources below parent (nullptr: the top); returns the answer
// of opening the enumeration (0 when it could be walked).
std::uint32_t wnEnumSMBResources(std::uint32_t scope, std::uint32_t type, std::uint32_t usage,
                                 const platform::NetResource* parent);
void AddCDServerToList(const std::string& remoteName);
// At most 64 bytes of a zero-terminated ANSI text, converted and cut at the
// first zero; nullptr gives an empty text.
std::string StringFieldInStruct(const char* address);

}  // namespace nimbrel
