// What the tests need to know of a sanitizer build (NIMBREL_SANITIZE, which
// always brings AddressSanitizer and UBSan together).
#pragma once

#include <cstdlib>
#include <map>
#include <string>

namespace nimbrel::testing {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitizerBuild = true;
#else
inline constexpr bool kSanitizerBuild = false;
#endif
#else
inline constexpr bool kSanitizerBuild = false;
#endif

// UBSan checks an object's dynamic type by probing its memory through a
// pipe; with every descriptor of the process taken the probe fails and is
// reported as an object with an invalid vptr. Tests that run the code at the
// open-file limit skip themselves there (the normal build runs them).
inline constexpr const char* kNoDescriptorForTheSanitizer =
    "UBSan's type check needs a free descriptor; the normal build runs this test";

// A program a test starts with an environment of its own still gets the
// sanitizer options of the test run (suppressions, exit codes), so the
// sanitizers report on it as on the test itself.
inline std::map<std::string, std::string> WithSanitizerOptions(std::map<std::string, std::string> env) {
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* value = std::getenv(name); value && !env.count(name)) env[name] = value;
    return env;
}

}  // namespace nimbrel::testing
