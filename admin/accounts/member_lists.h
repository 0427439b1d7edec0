// Two sorted lists side by side with the buttons that move the selected
// names between them: the Groups tab of a user and the Member List tab of a
// group.
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace nimbrel::admin {

class MemberLists : public QWidget {
    Q_OBJECT

public:
    // objectNames of the left label and list, the right label and list.
    MemberLists(QWidget* parent, const char* leftLabel, const char* leftList, const char* rightLabel,
                const char* rightList);

    void c3dMoveToRight_Click();
    void c3dMoveToLeft_Click();
    // After the labels have their captions: the lists and the picture-like
    // move buttons are named after them for screen readers and tooltips.
    void NameControls();

    QLabel* leftLabel = nullptr;
    QListWidget* left = nullptr;
    QLabel* rightLabel = nullptr;
    QListWidget* right = nullptr;
    QPushButton* c3dMoveToRight = nullptr;
    QPushButton* c3dMoveToLeft = nullptr;
    QLineEdit* leftFilter = nullptr;
    QLineEdit* rightFilter = nullptr;

private:
    void Move(QListWidget* source, QListWidget* target);
};

}  // namespace nimbrel::admin
