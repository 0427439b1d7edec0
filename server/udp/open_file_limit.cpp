/*
 * Raises the process's soft limit on open descriptors as far as the hard limit allows, and words
 * the message for a socket that failed for want of one.
 */
#include "server/udp/open_file_limit.h"

#include <sys/resource.h>

#include <cerrno>

namespace nimbrel::sim {

std::size_t RaiseOpenFileLimit(std::size_t needed) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed) {
        rlimit raised = limit;
        // With soft 1024, hard 4096 and 5000 needed, this asks for 4096.
        raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? needed : std::min<rlim_t>(needed, limit.rlim_max);
        // If the raise is refused, `limit` keeps the values read above, so the return is still the
        // limit in force.
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return static_cast<std::size_t>(limit.rlim_cur);
}

std::string OpenFileLimitText(int error) {
    if (error == ENFILE) return "the system-wide limit on open files (fs.file-max) was reached";
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    auto text = [](rlim_t v) { return v == RLIM_INFINITY ? std::string("unlimited") : std::to_string(v); };
    return "the per-process limit on open files (RLIMIT_NOFILE, soft " + text(limit.rlim_cur) + ", hard " +
           text(limit.rlim_max) + ") was reached; raise the hard limit (ulimit -Hn) for this scenario";
}

}  // namespace nimbrel::sim
