// The console's pictures, drawn at start rather than shipped as files: the
// two row marks of the grids, the window icon and the toolbar pictures.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace nimbrel::console {

inline constexpr int kMarkPictureSize = 16;  // 240 twips

// One pixmap each for the process, so that a mark is known by its cache key
// (the picture's handle).
const QPixmap& CheckMarkPicture();
const QPixmap& NoCheckMarkPicture();
QIcon ConsoleIcon();

enum class ToolPicture { Refresh, Reboot, Rename, Message, Mount, Disconnect, Mirror, Dismount, Replace, Scan,
                         Diagnostics, Close };
QIcon ToolbarIcon(ToolPicture which);

}  // namespace nimbrel::console
