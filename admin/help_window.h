// The program's help: an HTML page shipped in help/ next to the program,
// shown in a browser window of its own.
#pragma once

#include <string>

class QWidget;

namespace nimbrel::admin {

// Path of the help page for a program folder.
std::string HelpFilePath(const std::string& programFolder);
// Shows the help window (one, raised again when already open).
void ShowHelp(const std::string& programFolder, QWidget* owner);

}  // namespace nimbrel::admin
