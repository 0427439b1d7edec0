// The daemon's fronts (FUSE, datagrams, provider socket, control socket)
// behind one small interface, started in order and stopped in reverse.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace nimbrel::sim {

class Front {
public:
    virtual ~Front() = default;
    virtual std::string Name() const = 0;
    // Throws RaisedError when the front cannot start.
    virtual void Start() = 0;
    // Must not throw; safe to call when not started.
    virtual void Stop() = 0;
};

// A front made of two functions, for pieces that already have their own start and stop.
class FunctionFront : public Front {
public:
    FunctionFront(std::string name, std::function<void()> start, std::function<void()> stop)
        : name_(std::move(name)), start_(std::move(start)), stop_(std::move(stop)) {}
    std::string Name() const override { return name_; }
    void Start() override { start_(); }
    void Stop() override { stop_(); }

private:
    std::string name_;
    std::function<void()> start_, stop_;
};

class FrontList {
public:
    ~FrontList() { StopAll(); }
    void Add(std::unique_ptr<Front> front) { fronts_.push_back(std::move(front)); }
    // Starts every front in order; when one fails, those already started are
    // stopped again and the error goes on to the caller.
    void StartAll();
    // Stops the started fronts, last started first.
    void StopAll();

private:
    std::vector<std::unique_ptr<Front>> fronts_;
    std::size_t started_ = 0;
};

}  // namespace nimbrel::sim
