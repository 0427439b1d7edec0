// The swap test's output read from the simulated server's share in this
// process, as the diagnostics window reads it through a mount.
#pragma once

#include <string>

#include "console/volumes/swap_output.h"
#include "server/engine/engine.h"

namespace nimbrel::testing {

class ShareOutputFile : public console::OutputFile {
public:
    explicit ShareOutputFile(sim::ServerEngine& engine) : engine_(engine) {}
    bool Open(const std::string& path) override {
        const std::string prefix = "\\\\" + engine_.Name() + "\\SYS\\";
        if (path.rfind(prefix, 0) != 0) return false;
        std::string rel = path.substr(prefix.size());
        for (char& c : rel)
            if (c == '\\') c = '/';
        auto content = engine_.ShareFileContent(rel);
        if (!content) return false;
        content_ = *content;
        return true;
    }
    std::int64_t Length() override { return static_cast<std::int64_t>(content_.size()); }
    std::string ReadAt(std::int64_t offset, std::int64_t count) override {
        if (offset >= Length() || count <= 0) return "";
        return content_.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
    }
    void Close() override {}

private:
    sim::ServerEngine& engine_;
    std::string content_;
};

}  // namespace nimbrel::testing
