// The size rule of the account windows: the design size is where a window
// starts and the least it may shrink to, unless its captions (another bank,
// a larger font or scale) need more; the place it was left in is used again.
#pragma once

#include <QSize>

class QDialog;

namespace nimbrel::admin {

// Call once the captions and the font are set. True when the window had a
// remembered place (then it should not be moved to the centre on show).
bool FitAndRemember(QDialog* window, QSize design);

}  // namespace nimbrel::admin
