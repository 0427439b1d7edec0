// Size, position, column widths and current tabs of a window, remembered
// between runs in windows.ini of the settings folder, one section per window
// (the window's objectName unless a key is given). Tables and tab widgets are
// found by their objectName; a table whose column count changed keeps the
// widths its owner gives it.
#pragma once

#include <QString>

class QWidget;

namespace nimbrel::qt {

inline constexpr const char* kWindowsFile = "windows.ini";

// Restores now (kept on a screen and never under the window's minimum size)
// and saves each time the window hides or closes.
void RememberPlace(QWidget* window, const QString& key = {});
void RestorePlace(QWidget* window, const QString& key = {});
void SavePlace(const QWidget* window, const QString& key = {});

}  // namespace nimbrel::qt
