// The control interface on a Unix stream socket: a client sends one command
// per line; each answer is its lines followed by one empty line. The socket
// is made for the daemon's own user only (mode 0600).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/daemon/front.h"

namespace nimbrel::sim {

class ControlSocket : public Front {
public:
    using Handler = std::function<std::string(const std::string& line)>;
    // acceptRest: how long the listener rests when accept finds no free descriptor.
    ControlSocket(std::string path, Handler handler,
                  std::chrono::milliseconds acceptRest = std::chrono::milliseconds(250));
    ~ControlSocket() override { Stop(); }

    std::string Name() const override { return "control socket " + path_; }
    // Throws RaisedError when the path is taken by a live socket or cannot be bound.
    void Start() override;
    void Stop() override;
    // Accepts that failed for lack of descriptors (the loop rests after each).
    std::uint64_t AcceptsRefused() const { return acceptsRefused_; }

private:
    struct Client;
    void AcceptLoop();
    void Serve(Client& client);

    std::string path_;
    Handler handler_;
    std::chrono::milliseconds acceptRest_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};  // written to by Stop to end the accept loop
    std::thread acceptor_;
    std::atomic<std::uint64_t> acceptsRefused_{0};
    std::mutex mutex_;  // guards clients_ and stopping_
    bool stopping_ = false;
    struct Client {
        int fd = -1;
        std::thread thread;
        std::atomic<bool> done{false};
    };
    std::vector<std::unique_ptr<Client>> clients_;
};

// One command to a daemon's control socket; the answer without its closing
// empty line. Throws RaisedError when the daemon cannot be reached.
std::string SendControlCommand(const std::string& path, const std::string& line);

}  // namespace nimbrel::sim
