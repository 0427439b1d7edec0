/*
 * Writes progress to stderr and skips repeated values; on a terminal the line stays open until
 * Done or the destructor ends it.
 */
#include "cli/progress.h"

#include <algorithm>
#include <iostream>

#include "cli/terminal.h"

namespace nimbrel::cli {

namespace {
constexpr int kBarWidth = 30;
}

Progress::Progress(std::string label) : label_(std::move(label)), terminal_(StderrIsTerminal()) {}

Progress::~Progress() { Done(); }

void Progress::Update(int percent, const std::string& detail) {
    percent = std::clamp(percent, 0, 100);
    // last_ starts at -1, so the first call is shown even at 0 percent.
    if (percent == last_ && detail == lastDetail_) return;
    last_ = percent;
    lastDetail_ = detail;
    if (terminal_) {
        // At 45 percent this is 45 * 30 / 100 = 13 marks, followed by 17 blanks.
        int filled = percent * kBarWidth / 100;
        std::cerr << '\r' << label_ << " [" << std::string(static_cast<std::size_t>(filled), '#')
                  << std::string(static_cast<std::size_t>(kBarWidth - filled), ' ') << "] " << percent << "%"
                  << (detail.empty() ? "" : "  " + detail) << "\x1b[K" << std::flush;
        open_ = true;
    } else {
        std::cerr << label_ << ": " << percent << "%" << (detail.empty() ? "" : "  " + detail) << '\n';
    }
}

void Progress::Done() {
    if (open_) std::cerr << '\n';
    open_ = false;
}

}  // namespace nimbrel::cli
