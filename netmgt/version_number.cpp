/*
 * Formats a version word with integer division: 4101 gives 4 and 101 / 10 = 10, so "4.10"; 4070
 * gives "4.07".
 */
#include "netmgt/version_number.h"

#include <cstdio>

namespace nimbrel {

std::string VersionNumberText(std::int16_t version) {
    char text[16];
    std::snprintf(text, sizeof text, "%d.%02d", version / 1000, (version % 1000) / 10);
    return text;
}

}  // namespace nimbrel
