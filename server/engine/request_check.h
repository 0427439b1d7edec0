// The checks every instruction record passes before it is acted on.
#pragma once

#include "server/engine/engine_state.h"

namespace nimbrel::sim {

// A record shorter than its layout, or whose command word is not the one its
// request uses, is refused with kBadRequest in the result area.
inline bool RequireRecord(Call& call, std::size_t size, std::uint32_t command) {
    if (call.rec.size() < size || call.command() != command) {
        call.Status(kBadRequest);
        return false;
    }
    return true;
}

}  // namespace nimbrel::sim
