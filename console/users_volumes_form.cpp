#include "console/users_volumes_form.h"

#include "common/qt/qt_ui.h"
#include "console/console_grid.h"
#include "console/twips.h"

namespace nimbrel::console {

UsersVolumesForm::UsersVolumesForm(QWidget* parent) : QDialog(parent) {
    setObjectName("frmUsersVolumes");
    setWindowTitle("User's Volumes");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    resize(Px(6690), Px(5790) - Px(405));
    // The font before the children: they inherit it instead of each being told of a change.
    ApplyDisplayFont(this);
    GridUsersVolumes = new ConsoleGrid("GridUsersVolumes", MarkColumn::No, this);
    GridUsersVolumes->setGeometry(0, 0, width(), height());
    GridUsersVolumes->FillPopup(this, Px(6690));
    // Escape closes it: QDialog's own key handling.
}

}  // namespace nimbrel::console
