// Placed in an installed suite's bin folder by programs_test.sh: says where
// a program there finds the NetWare calls library, and whether it loads.
#include <cstdio>

#include "common/error.h"
#include "platform/nwcalls.h"

int main() {
    using namespace nimbrel::platform;
    std::printf("%s\n", NWCallsLibraryPath().c_str());
    try {
        // No provider answers here: any answer at all means the library loaded.
        std::printf("NWCallsInit answered %u\n", static_cast<unsigned>(NWCalls().NWCallsInit()));
        return 0;
    } catch (const nimbrel::RaisedError& e) {
        std::printf("error %d: %s\n", static_cast<int>(e.Number()), e.Description().c_str());
        return 1;
    }
}
