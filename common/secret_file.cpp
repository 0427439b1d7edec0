/*
 * Reads the first line of a small regular file and wipes the working buffer on the way out,
 * whether it returns or raises. The checks run on the open descriptor, so they concern the very
 * file that is read.
 */
#include "common/secret_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/error.h"

namespace nimbrel {

namespace {

RaisedError Refused(int number, const std::string& source, const std::string& path, const std::string& why) {
    return RaisedError(number, source, "cannot read the password file '" + path + "': " + why, ErrorSpace::System);
}

}  // namespace

std::string ReadSecretFile(const std::string& path, const std::string& source) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer before it is refused.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // errno is copied at once, before building the message can change it.
        int e = errno;
        throw Refused(e, source, path, std::strerror(e));
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw Refused(EINVAL, source, path, "not a regular file");
    }
    if (static_cast<unsigned long long>(st.st_size) > kSecretFileLimit) {
        ::close(fd);
        throw Refused(EFBIG, source, path, "larger than " + std::to_string(kSecretFileLimit) + " bytes");
    }
    // One byte more than the limit, so a file that grew after the size check shows up as got above
    // the limit.
    std::string content(kSecretFileLimit + 1, '\0');
    std::size_t got = 0;
    while (got < content.size()) {
        ssize_t n = ::read(fd, content.data() + got, content.size() - got);
        // A signal interrupted the read before any data came; try again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int e = errno;
            ::close(fd);
            WipeSecret(content);
            throw Refused(e, source, path, std::strerror(e));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got > kSecretFileLimit) {  // grew after the size check
        WipeSecret(content);
        throw Refused(EFBIG, source, path, "larger than " + std::to_string(kSecretFileLimit) + " bytes");
    }
    std::size_t end = 0;
    while (end < got && content[end] != '\n') ++end;
    // "abc" followed by CR LF ends at 3. An empty file or a blank first line gives an empty
    // string.
    if (end > 0 && content[end - 1] == '\r') --end;
    std::string line(content.data(), end);
    WipeSecret(content);
    return line;
}

void WipeSecret(std::string& secret) {
    // Writes through volatile must be carried out; plain ones could be dropped because the string
    // is cleared right after.
    volatile char* p = secret.data();
    for (std::size_t i = 0; i < secret.size(); ++i) p[i] = '\0';
    secret.clear();
}

}  // namespace nimbrel
