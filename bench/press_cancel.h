// The user of a slow-link benchmark: presses Cancel on the progress window
// once the action has run the given time.
#pragma once

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "common/qt/action_progress.h"

namespace nimbrel::bench {

// pressed becomes true when a progress window with Cancel was up then.
inline void PressCancelAfter(int milliseconds, bool& pressed) {
    QTimer::singleShot(milliseconds, [&pressed] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<ActionProgressForm*>(w); progress && progress->isVisible()) {
                progress->cmdCancel->click();
                pressed = true;
            }
    });
}

}  // namespace nimbrel::bench
