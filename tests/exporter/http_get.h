// A plain HTTP GET on loopback for the exporter's tests: the body of a 200
// answer, or nothing when none came within the time given.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>

namespace nimbrel::testing {

// Makes one IPv4 connection per call, sends the request and reads until the server closes. Asking
// with HTTP/1.0 and Connection: close makes the end of the stream the end of the body, so no
// length is parsed. A failed connect, send or recv leaves the answer empty, which the check at the
// end turns into nothing.
inline std::optional<std::string> HttpGet(std::uint16_t port, const std::string& target, int timeoutMs = 5000) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    // Splits milliseconds into seconds and microseconds: 2500 becomes 2 and 500000.
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
        std::string request = "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            char buffer[65536];
            ssize_t n;
            while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<std::size_t>(n));
            // A timeout or error midway drops what has arrived, so a cut page is never returned as
            // a whole one.
            if (n < 0) answer.clear();
        }
    }
    ::close(fd);
    auto body = answer.find("\r\n\r\n");
    // The 200 must come before the first line end; one found later, in a header or the body,
    // doesn't count.
    if (answer.rfind("HTTP/1.", 0) != 0 || answer.find(" 200 ") > answer.find("\r\n") || body == std::string::npos)
        return std::nullopt;
    return answer.substr(body + 4);
}

}  // namespace nimbrel::testing
