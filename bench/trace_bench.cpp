// Trace push and pop with the log flag off, against the bare list work they
// stand for: building the entry text and appending and removing it.
// Goal: ratio at most 2.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "common/trace.h"

namespace {

using Clock = std::chrono::steady_clock;

double PushPopNs(int n) {
    auto t0 = Clock::now();
    for (int i = 0; i < n; ++i) {
        nimbrel::TracePush("NetWFunc", "NetMgtGetServerEditCount");
        nimbrel::TracePop();
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / n;
}

double BareNs(int n) {
    std::vector<std::string> list;
    const std::string module = "NetWFunc", procedure = "NetMgtGetServerEditCount";
    auto t0 = Clock::now();
    for (int i = 0; i < n; ++i) {
        list.push_back(module + " / " + procedure);
        benchmark::DoNotOptimize(list.back().data());
        list.pop_back();
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / n;
}

void BM_TracePushPopVsBareList(benchmark::State& state) {
    nimbrel::ResetTraceForTests();
    constexpr int kBatch = 10000;
    double traced = 0, bare = 0;
    for (auto _ : state) {
        // Interleaved so both sides see the same machine load.
        bare += BareNs(kBatch);
        traced += PushPopNs(kBatch);
    }
    state.counters["trace_ns"] = traced / state.iterations();
    state.counters["bare_ns"] = bare / state.iterations();
    state.counters["ratio"] = traced / bare;
    state.counters["goal"] = 2.0;
}
BENCHMARK(BM_TracePushPopVsBareList)->Iterations(nimbrel::bench::Iterations(200));

}  // namespace

