// What every benchmark shares with the smoke test that ctest runs for it
// (bench/smoke.cmake): a handful of iterations when NIMBREL_BENCH_SMOKE is
// set, and the prefix of an error that means "cannot run here", which the
// smoke test reports as skipped rather than failed.
#pragma once

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace nimbrel::bench {

inline constexpr const char* kUnavailable = "unavailable: ";
inline constexpr benchmark::IterationCount kSmokeIterations = 3;

inline bool SmokeRun() { return std::getenv("NIMBREL_BENCH_SMOKE") != nullptr; }

// The benchmark's own count, or a handful in a smoke run.
inline benchmark::IterationCount Iterations(benchmark::IterationCount count) {
    return SmokeRun() ? std::min(count, kSmokeIterations) : count;
}

// For benchmarks that let the library choose the count: a handful in a smoke run.
inline void Brief(benchmark::internal::Benchmark* b) {
    if (SmokeRun()) b->Iterations(kSmokeIterations);
}

// Stops a nimbrel-server the benchmark started (SIGTERM, then SIGKILL after
// ten seconds) and detaches its mount, so a wedged daemon leaves none behind.
inline void StopDaemon(pid_t pid, const std::string& shares) {
    ::kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ::umount2(shares.c_str(), MNT_DETACH);
}

}  // namespace nimbrel::bench
