// Network paths as the programs write them ("\\SERVER\SHARE\file", "F:\file")
// mapped onto the real file system: a share is <shares root>/SERVER/SHARE, a
// drive letter is a mount point named in the settings.
#pragma once

#include <optional>
#include <string>

namespace nimbrel::platform {

// $NIMBREL_SHARES_ROOT, else setting SharesRoot of section Network in
// mavren.ini; empty when neither is set.
std::string SharesRoot();

// Mount point of drive letter `drive` ('F'): setting Drive<letter> of section
// Network in mavren.ini; empty when the drive is not mapped.
std::string DriveMountPoint(char drive);

// The real path of a network path, or nullopt with `error` set to an errno:
// ENOENT when no shares root or drive is configured, EINVAL for a path of
// another form, EACCES for a path that would leave its share ("..").
std::optional<std::string> ResolveNetworkPath(const std::string& networkPath, int& error);

}  // namespace nimbrel::platform
