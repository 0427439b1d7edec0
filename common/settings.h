// Settings files with the semantics of initialization files: sections in
// brackets, key=value lines, case-insensitive names, order kept, no cache.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace nimbrel {

// A bare file name lives in the settings folder ($NIMBREL_CONFIG_DIR, else
// $XDG_CONFIG_HOME/nimbrel, else ~/.config/nimbrel) and is matched there
// without regard to case; a name with a '/' is used as it is.
std::string SettingsFilePath(const std::string& fileName);
std::string SettingsFolder();
// From now on the bare name fileName means path (every layer of the process).
void RedirectSettingsFile(const std::string& fileName, const std::string& path);

std::int32_t ReadSettingInt(const std::string& section, const std::string& key,
                            std::int32_t defaultValue, const std::string& fileName);
std::string ReadSettingText(const std::string& section, const std::string& key,
                            const std::string& defaultValue, const std::string& fileName);
// The same lookup in the content of a settings file already read (a file on a share).
std::string ReadSettingTextIn(const std::string& content, const std::string& section, const std::string& key,
                              const std::string& defaultValue);
// key nullopt deletes the section; value nullopt deletes the key.
void WriteSettingText(const std::string& section, const std::optional<std::string>& key,
                      const std::optional<std::string>& value, const std::string& fileName);

}  // namespace nimbrel
