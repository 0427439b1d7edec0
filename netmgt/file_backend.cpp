/*
 * Maps the channel operations to POSIX calls on a file descriptor that doubles as the handle.
 * Open, ReadAt and WriteAt report failure as -1 with the reason in error; a short transfer is
 * returned as its byte count for the caller to handle.
 */
#include "netmgt/file_backend.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/unc_path.h"

namespace nimbrel {

std::int32_t FileChannelBackend::Open(const std::string& path, int& error) {
    std::optional<std::string> real = platform::ResolveNetworkPath(path, error);
    if (!real) return -1;
    // Shared, open-always; O_DSYNC so that every write reaches the server at once.
    int fd = ::open(real->c_str(), O_RDWR | O_CREAT | O_DSYNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    if (fd == 0) {
        // Handle 0 means "closed" to the server table.
        int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 1);
        // fcntl picks the lowest free descriptor from 1 up. Its errno is saved here because close
        // may overwrite it.
        int saved = errno;
        ::close(fd);
        if (moved < 0) {
            error = saved;
            return -1;
        }
        fd = moved;
    }
    return fd;
}

std::int64_t FileChannelBackend::ReadAt(std::int32_t handle, std::uint32_t offset, std::span<std::uint8_t> out,
                                        int& error) {
    ssize_t n;
    // A signal can interrupt the call before any byte is read; it is then repeated at the same
    // offset.
    do {
        n = ::pread(handle, out.data(), out.size(), static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    if (n < 0) error = errno;
    return n;
}

std::int64_t FileChannelBackend::WriteAt(std::int32_t handle, std::uint32_t offset,
                                         std::span<const std::uint8_t> data, int& error) {
    ssize_t n;
    do {
        n = ::pwrite(handle, data.data(), data.size(), static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    if (n < 0) error = errno;
    return n;
}

void FileChannelBackend::Flush(std::int32_t handle) { (void)::fsync(handle); }

// Gives the errno of a failed close as the result itself, not through an error parameter.
int FileChannelBackend::Close(std::int32_t handle) { return ::close(handle) == 0 ? 0 : errno; }

}  // namespace nimbrel
