// What every benchmark shares with the smoke test that ctest runs for it
// (bench/smoke.cmake): a handful of iterations when NIMBREL_BENCH_SMOKE is
// set, and the prefix of an error that means "cannot run here", which the
// smoke test reports as skipped rather than failed.
#pragma once

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/common/temp_dir.h"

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

// A settings folder of the run's own while it lives (windows remember their
// place there), so a benchmark never writes the user's settings.
class PrivateSettings {
public:
    PrivateSettings() { ::setenv("NIMBREL_CONFIG_DIR", folder_.Path().c_str(), 1); }
    ~PrivateSettings() { ::unsetenv("NIMBREL_CONFIG_DIR"); }
    PrivateSettings(const PrivateSettings&) = delete;
    PrivateSettings& operator=(const PrivateSettings&) = delete;

private:
    nimbrel::testing::TempDir folder_;
};

// Starts the nimbrel-server at `program` on the scenario file, its shares,
// state, sockets and log in folder root (shares/, state/, provider.sock,
// control.sock, daemon.log), without datagrams, and waits (at most a minute)
// for its provider socket; then points this process's network client at it
// (settings in root/config). The daemon's pid.
inline pid_t StartSimulator(const std::string& program, const std::string& root, const std::string& scenario) {
    const std::string shares = root + "/shares", provider = root + "/provider.sock";
    std::filesystem::create_directories(shares);
    std::filesystem::create_directories(root + "/config");
    pid_t pid = ::fork();
    if (pid == 0) {
        FILE* out = std::freopen((root + "/daemon.log").c_str(), "w", stdout);
        (void)out;
        ::dup2(::fileno(stdout), 2);
        ::execl(program.c_str(), program.c_str(), "--shares", shares.c_str(), "--scenario", scenario.c_str(),
                "--state", (root + "/state").c_str(), "--control-socket", (root + "/control.sock").c_str(),
                "--provider-socket", provider.c_str(), "--no-datagrams", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    struct stat st;
    for (int i = 0; i < 600 && ::stat(provider.c_str(), &st) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::setenv("NIMBREL_CONFIG_DIR", (root + "/config").c_str(), 1);
    ::setenv("NIMBREL_NETWORK_CLIENT", "sim", 1);
    ::setenv("NIMBREL_PROVIDER_SOCKET", provider.c_str(), 1);
    ::setenv("NIMBREL_SHARES_ROOT", shares.c_str(), 1);
    return pid;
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
