// Progress of long work on stderr: a bar redrawn in place on a terminal,
// a plain line per change when piped.
#pragma once

#include <string>

namespace nimbrel::cli {

class Progress {
public:
    explicit Progress(std::string label);
    ~Progress();
    void Update(int percent, const std::string& detail = "");
    // Ends the bar's line.
    void Done();

private:
    std::string label_;
    bool terminal_;
    int last_ = -1;
    std::string lastDetail_;
    bool open_ = false;
};

}  // namespace nimbrel::cli
