// frmRenameVolumeInputBox: the new name of a volume. Hands back the trimmed
// text on OK and a single blank on Cancel or any other way out.
#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace nimbrel::console {

class RenameVolumeForm : public QDialog {
    Q_OBJECT

public:
    explicit RenameVolumeForm(QWidget* parent = nullptr);

    // Shows the window modally (usable although the console is busy) and
    // returns the answer; " " means cancelled.
    static std::string Ask(QWidget* parent);

    QLabel* lblNewVolumeName = nullptr;
    QLineEdit* TextRenameVolume = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    std::string Answer = " ";

    void cmdOK_Click();
    void cmdCancel_Click();

protected:
    void reject() override;
};

}  // namespace nimbrel::console
