// The one wrapper around the NetWare client library.
#pragma once

#include <cstdint>

namespace nimbrel {

// Asks the library for the default connection into DefaultConnectionID and
// keeps its answer as the last NetWare result; true (-1) when it answered 0.
std::int16_t NWCall_GetConnID();

}  // namespace nimbrel
