// frmScanJukeboxShelves: which shelves of a jukebox to rescan, the whole
// jukebox or a range chosen with text boxes and spin buttons.
#pragma once

#include <QDialog>

#include <cstdint>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace nimbrel::console {

class frmScanJukeboxShelves : public QDialog {
    Q_OBJECT

public:
    explicit frmScanJukeboxShelves(QWidget* parent = nullptr);

    // Set before Form_Load, which puts it in the To box; Spin uses it as the upper limit.
    std::int16_t MaxShelfNumber = 0;
    std::int16_t JukeboxNumber = 0;
    // The caller's test for going on: true only after Rescan was pressed and both numbers could be
    // converted.
    bool fRescan = false;
    bool fRescanWholeJukebox = true;
    // Filled by c3dRescan_Click from the boxes. They count only when fRescanWholeJukebox is false,
    // and nothing here checks that ShelfFrom is not above ShelfTo.
    std::int16_t ShelfFrom = 0;
    std::int16_t ShelfTo = 0;

    void Form_Load();
    void chkRescanJukebox_Click();
    void spnFrom_SpinUp();
    void spnFrom_SpinDown();
    void spnTo_SpinUp();
    void spnTo_SpinDown();
    void c3dRescan_Click();
    void c3dCancel_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Spin(QLineEdit* box, int step);
    QToolButton* SpinButton(const char* name, bool up);

    QCheckBox* whole_;
    QGroupBox* frame_;
    QLabel* fromLabel_;
    QLabel* toLabel_;
    QLineEdit* from_;
    QLineEdit* to_;
    QWidget* spinFrom_;
    QWidget* spinTo_;
    QPushButton* rescan_;
    QPushButton* cancel_;
};

}  // namespace nimbrel::console
