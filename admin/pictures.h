// Pictures of the administrator, drawn at start for the screen's scale:
// the three connection states of a server row and the toolbar's icons.
#pragma once

#include <QPixmap>

namespace nimbrel::admin {

// imgConnStatus(0): not connected; (1): logged in; (2): the third state.
QPixmap ConnectionStatusPicture(int member, qreal scale);
// Logical size of each status picture (32x32, 32x32, 25x10).
QSize ConnectionStatusSize(int member);

enum class ToolIcon { Console, Users, Groups, Options, Help, Exit };
// active: the look of a button that acts on the selected server.
QPixmap ToolbarPicture(ToolIcon icon, bool active, qreal scale);

}  // namespace nimbrel::admin
