// What every benchmark shares with the smoke test that ctest runs for it
// (bench/smoke.cmake): a handful of iterations when NIMBREL_BENCH_SMOKE is
// set, and the prefix of an error that means "cannot run here", which the
// smoke test reports as skipped rather than failed.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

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

}  // namespace nimbrel::bench
