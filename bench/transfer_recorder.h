// A channel backend that passes every transfer on and can keep them, so
// that a benchmark's client work can be replayed bare on the same channel
// and its transfers counted.
#pragma once

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "netmgt/channel.h"

namespace nimbrel {

class RecordingDecorator : public ChannelBackend {
public:
    struct Step {
        bool write;
        std::uint32_t code;
        Bytes bytes;  // written bytes, or a buffer of the read size
    };
    explicit RecordingDecorator(ChannelBackend& inner) : inner_(inner) {}
    std::int32_t Open(const std::string& path, int& error) override { return inner_.Open(path, error); }
    std::int64_t ReadAt(std::int32_t h, std::uint32_t offset, std::span<std::uint8_t> out, int& error) override {
        if (recording) steps.push_back({false, offset, Bytes(out.size(), 0)});
        ++transfers;
        return inner_.ReadAt(h, offset, out, error);
    }
    std::int64_t WriteAt(std::int32_t h, std::uint32_t offset, std::span<const std::uint8_t> data,
                         int& error) override {
        if (recording) steps.push_back({true, offset, Bytes(data.begin(), data.end())});
        ++transfers;
        return inner_.WriteAt(h, offset, data, error);
    }
    void Flush(std::int32_t h) override { inner_.Flush(h); }
    int Close(std::int32_t h) override { return inner_.Close(h); }

    bool recording = false;
    std::vector<Step> steps;
    std::int64_t transfers = 0;

private:
    ChannelBackend& inner_;
};

// The bare side on a mount: the recorded transfers as plain pwrite (with the
// same flush) and pread pairs on the caller's own descriptor.
inline auto BareFileReplay(int fd) {
    return [fd, reply = Bytes(512, 0)](const std::vector<RecordingDecorator::Step>& steps) mutable {
        for (const auto& s : steps) {
            if (s.write) {
                (void)::pwrite(fd, s.bytes.data(), s.bytes.size(), s.code);
                (void)::fsync(fd);
            } else {
                if (reply.size() < s.bytes.size()) reply.resize(s.bytes.size());
                (void)::pread(fd, reply.data(), s.bytes.size(), s.code);
            }
        }
    };
}

// Runs the client's work and the bare replay of its recorded transfers
// alternately; the work's time is the benchmark's time. Counters: transfers
// per run and the number required (they must be equal), time per transfer of
// both sides and their ratio.
template <typename Work, typename Replay>
void MeasureAgainstBare(benchmark::State& state, RecordingDecorator& recorder, std::int64_t required, Work work,
                        Replay replay, const char* incomplete) {
    using Clock = std::chrono::steady_clock;
    recorder.steps.clear();
    recorder.recording = true;
    if (!work()) {
        recorder.recording = false;
        state.SkipWithError(incomplete);
        return;
    }
    recorder.recording = false;
    const auto perRun = static_cast<std::int64_t>(recorder.steps.size());
    double workNs = 0, bareNs = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        recorder.transfers = 0;
        auto t0 = Clock::now();
        work();
        auto t1 = Clock::now();
        replay(recorder.steps);
        auto t2 = Clock::now();
        workNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        bareNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        if (recorder.transfers != perRun) state.SkipWithError("a run made a different number of transfers");
        ++runs;
    }
    if (runs == 0) return;
    state.counters["transfers"] = static_cast<double>(perRun);
    state.counters["transfers_required"] = static_cast<double>(required);
    state.counters["ns_per_transfer"] = workNs / static_cast<double>(runs * perRun);
    state.counters["bare_ns_per_transfer"] = bareNs / static_cast<double>(runs * perRun);
    state.counters["ratio_to_bare"] = workNs / bareNs;
}

}  // namespace nimbrel
