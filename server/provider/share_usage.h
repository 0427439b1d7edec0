// Whether a process still uses a share it asks to disconnect: files open on it
// (answer 2401) or its working folder inside it (answer 2404). The default
// looks at /proc; the FUSE front may install its own view instead.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace nimbrel::sim {

class ShareUsage {
public:
    virtual ~ShareUsage() = default;
    // `names`: every name under which the server's folder may be reached.
    virtual bool HasOpenFiles(pid_t pid, const std::vector<std::string>& names, const std::string& share) = 0;
    virtual bool InUse(pid_t pid, const std::vector<std::string>& names, const std::string& share) = 0;
};

// Reads /proc/<pid>/fd and /proc/<pid>/cwd for paths below
// <shares root>/<name>/<share>; names match in any case.
class ProcShareUsage : public ShareUsage {
public:
    // The root is taken in its canonical form, as /proc shows paths.
    explicit ProcShareUsage(const std::filesystem::path& sharesRoot);
    bool HasOpenFiles(pid_t pid, const std::vector<std::string>& names, const std::string& share) override;
    bool InUse(pid_t pid, const std::vector<std::string>& names, const std::string& share) override;

private:
    bool Below(const std::filesystem::path& p, const std::vector<std::string>& names, const std::string& share) const;
    std::filesystem::path root_;
};

}  // namespace nimbrel::sim
