/*
 * Creates the settings folder, ignoring a failure, and sets the program's identity and trace flag
 * before LogOpen is called.
 */
#include "common/program_log.h"

#include <filesystem>

#include "common/settings.h"
#include "common/trace.h"

namespace nimbrel {

void OpenProgramLog(const std::string& exeName, bool fullTrace) {
    ProgramIdentity id;
    id.exeName = exeName;
    std::error_code ec;
    std::filesystem::create_directories(SettingsFolder(), ec);
    id.programFolder = SettingsFolder();
    SetProgramIdentity(id);
    SetLogFlag(fullTrace ? -1 : 0);
    LogOpen();
}

}  // namespace nimbrel
