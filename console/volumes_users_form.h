// frmVolumesUsers: the users of a volume, a popup of GridVolumes.
#pragma once

#include <QDialog>

namespace nimbrel::console {

class ConsoleGrid;

class VolumesUsersForm : public QDialog {
    Q_OBJECT

public:
    explicit VolumesUsersForm(QWidget* parent = nullptr);
    ConsoleGrid* GridVolmesUsers = nullptr;
};

}  // namespace nimbrel::console
