// A stand-in for nimbrel-server's provider socket: answers each request
// packet with what the test's handler returns, or stays silent when it
// returns nothing. Serves on its own thread until destroyed.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/bytes.h"

namespace nimbrel::testing {

class FakeProvider {
public:
    using Handler = std::function<std::optional<Bytes>(const Bytes& request)>;
    FakeProvider(std::string path, Handler handler);
    ~FakeProvider();
    FakeProvider(const FakeProvider&) = delete;
    FakeProvider& operator=(const FakeProvider&) = delete;

    const std::string& Path() const { return path_; }
    std::vector<Bytes> Requests() const;

private:
    void Run();

    std::string path_;
    Handler handler_;
    int listenFd_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<Bytes> requests_;
    std::thread thread_;
};

}  // namespace nimbrel::testing
