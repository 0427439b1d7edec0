// frmScanProgress: the small always-on-top window of a running shelves scan;
// the console's timer makes it ask for the scan status, its Cancel aborts.
#pragma once

#include <QDialog>

#include <cstdint>
#include <set>

class QProgressBar;
class QPushButton;

namespace nimbrel::console {

class frmScanProgress : public QDialog {
    Q_OBJECT

public:
    explicit frmScanProgress(QWidget* parent = nullptr);

    std::int16_t FirstShelf = 0;
    std::int16_t LastShelf = 0;
    std::int16_t ServerIndex = 1;
    std::int16_t JukeboxIndex = 0;

    void Form_Load(const std::string& serverName);
    // One status poll; the window closes itself when the scan is over.
    void RefreshInfo();
    int Percent() const;
    void cmdCancel_Click();

protected:
    void reject() override;  // Escape is the Cancel button

private:
    QProgressBar* bar_;
    QPushButton* cancel_;
    std::set<int> reportedShelves_;
};

}  // namespace nimbrel::console
