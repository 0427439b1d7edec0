// The one stall probe of the GUI benchmarks: a 1-millisecond timer on the
// event loop notes the gap between its runs, so a gap is a stretch in which
// the program could neither paint nor take input. Between Start and Stop it
// keeps the longest gap and counts the gaps above 100 ms, over every stretch
// measured; Report puts both beside the benchmark's other counters.
#pragma once

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace nimbrel::bench {

class StallRecorder {
public:
    static constexpr double kGoalMs = 100;

    StallRecorder() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Gap(); });
    }
    void Start() {
        since_.start();
        timer_.start();
    }
    void Stop() {
        Gap();
        timer_.stop();
    }
    double LongestMs() const { return longestMs_; }
    long GapsOverGoal() const { return over_; }
    void Report(benchmark::State& state) const {
        state.counters["longest_stall_ms"] = longestMs_;
        state.counters["stalls_over_100ms"] = static_cast<double>(over_);
    }

private:
    void Gap() {
        const double ms = static_cast<double>(since_.nsecsElapsed()) / 1e6;
        since_.restart();
        longestMs_ = std::max(longestMs_, ms);
        if (ms > kGoalMs) ++over_;
    }
    QTimer timer_;
    QElapsedTimer since_;
    double longestMs_ = 0;
    long over_ = 0;
};

}  // namespace nimbrel::bench
