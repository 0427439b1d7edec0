/*
 * Serves the program's UI interface with Qt widgets: message and input boxes, a status label, a
 * wait window and a busy state. The object hands itself to SetUserInterface when it is built and
 * withdraws when it is destroyed. Text arrives as std::string, is taken as UTF-8 and becomes
 * QString here. The label, the wait window and the captured window are held by QPointer, which
 * turns null once Qt destroys the widget, hence the tests before use. The free functions centre,
 * style and caption other windows and keep Qt's own translation in step with the text bank.
 */
#include "common/qt/qt_ui.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QScreen>
#include <QTranslator>

#include "common/qt/wait_message_form.h"
#include "common/texts.h"

namespace nimbrel {

QtUserInterface::QtUserInterface(QLabel* status) : status_(status) { SetUserInterface(this); }
// The interface is withdrawn before the members go. The wait window has no parent, so it must be
// deleted here; deleting a null pointer is harmless when it was never shown.
QtUserInterface::~QtUserInterface() {
    SetUserInterface(nullptr);
    delete wait_;
}

void QtUserInterface::SetStatusLabel(QLabel* status) { status_ = status; }

// style packs several choices into one number: bits 4 to 7 pick the icon, bits 0 to 3 the buttons,
// and kStyleDefaultButton2 moves the default. For example 36 is 32 + 4, a question icon with Yes
// and No.
int QtUserInterface::MessageBox(const std::string& text, int style, const std::string& title) {
    QMessageBox box(QApplication::activeWindow());
    box.setText(QString::fromStdString(text));
    box.setWindowTitle(QString::fromStdString(title));
    switch (style & 0xF0) {
        case 16: box.setIcon(QMessageBox::Critical); break;
        case 32: box.setIcon(QMessageBox::Question); break;
        case 48: box.setIcon(QMessageBox::Warning); break;
        case 64: box.setIcon(QMessageBox::Information); break;
        default: box.setIcon(QMessageBox::NoIcon); break;
    }
    // Pairs Qt's button with the answer code the caller knows. The order in the list matters: it
    // decides which button is the second one and which answer is the last resort.
    struct Choice {
        QMessageBox::StandardButton button;
        int answer;
    };
    std::vector<Choice> choices;
    switch (style & 0x0F) {
        case 1: choices = {{QMessageBox::Ok, kAnswerOk}, {QMessageBox::Cancel, kAnswerCancel}}; break;
        case 2:
            choices = {{QMessageBox::Abort, kAnswerAbort}, {QMessageBox::Retry, kAnswerRetry},
                       {QMessageBox::Ignore, kAnswerIgnore}};
            break;
        case 3:
            choices = {{QMessageBox::Yes, kAnswerYes}, {QMessageBox::No, kAnswerNo},
                       {QMessageBox::Cancel, kAnswerCancel}};
            break;
        case 4: choices = {{QMessageBox::Yes, kAnswerYes}, {QMessageBox::No, kAnswerNo}}; break;
        case 5: choices = {{QMessageBox::Retry, kAnswerRetry}, {QMessageBox::Cancel, kAnswerCancel}}; break;
        // An unknown button set becomes a lone OK, so choices is never empty and the uses of its
        // first entry below stay valid.
        default: choices = {{QMessageBox::Ok, kAnswerOk}}; break;
    }
    QMessageBox::StandardButtons buttons;
    for (const auto& c : choices) buttons |= c.button;
    box.setStandardButtons(buttons);
    // The flag is ignored when there is no second button to make the default.
    const std::size_t defaultChoice = (style & kStyleDefaultButton2) && choices.size() > 1 ? 1 : 0;
    box.setDefaultButton(choices[defaultChoice].button);
    // Texts of the buttons come from the bank where it has them.
    if (auto* b = box.button(QMessageBox::Yes); b && !LoadText(264).empty()) b->setText(QString::fromStdString(LoadText(264)));
    // button() gives null for a button this box does not have, and an empty bank text leaves Qt's
    // own wording.
    if (auto* b = box.button(QMessageBox::No); b && !LoadText(265).empty()) b->setText(QString::fromStdString(LoadText(265)));
    if (auto* b = box.button(QMessageBox::Ok); b && !LoadText(256).empty()) b->setText(QString::fromStdString(LoadText(256)));
    if (auto* b = box.button(QMessageBox::Cancel); b && !LoadText(257).empty()) b->setText(QString::fromStdString(LoadText(257)));
    int r = box.exec();
    for (const auto& c : choices)
        if (r == c.button) return c.answer;
    // Closed with Escape or the window's close box.
    for (const auto& c : choices)
        if (c.answer == kAnswerCancel || c.answer == kAnswerNo) return c.answer;
    // With neither Cancel nor No on offer, the first choice stands: Abort for Abort/Retry/Ignore,
    // OK for a lone OK.
    return choices.front().answer;
}

// Cancelling gives nullopt, while accepting an empty line gives an empty string, so callers can
// tell the two apart.
std::optional<std::string> QtUserInterface::InputBox(const std::string& prompt, const std::string& title,
                                                     const std::string& initial) {
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(QString::fromStdString(title));
    dialog.setLabelText(QString::fromStdString(prompt));
    dialog.setTextValue(QString::fromStdString(initial));
    if (const std::string ok = LoadText(256); !ok.empty()) dialog.setOkButtonText(QString::fromStdString(ok));
    if (const std::string cancel = LoadText(257); !cancel.empty())
        dialog.setCancelButtonText(QString::fromStdString(cancel));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue().toStdString();
}

void QtUserInterface::ShowStatus(const std::string& text) {
    if (!status_) return;
    status_->setText(QString::fromStdString(text));
    // repaint() draws at once; a mere update would wait for the event loop, which a busy caller
    // may not reach for a while.
    status_->repaint();
}

// No text hides the window but keeps it for the next call; it is created on first use.
void QtUserInterface::ShowWaitWindow(const std::optional<std::string>& text) {
    if (!text) {
        if (wait_) wait_->hide();
        return;
    }
    if (!wait_) wait_ = new WaitMessageForm;
    // wait_ is declared as a plain QWidget pointer; the cast holds because the line above is the
    // only place that fills it.
    static_cast<WaitMessageForm*>(wait_.data())->SetText(QString::fromStdString(*text));
    wait_->show();
    // Lets the window be drawn before the caller goes on working. Other pending events are
    // delivered too, so slots may run before this returns.
    QApplication::processEvents();
}

void QtUserInterface::DoEvents() { QApplication::processEvents(); }

// Qt stacks override cursors, so each call with true needs one with false. The mouse grab sends
// clicks to the window itself instead of its controls. If that window is destroyed while busy,
// captured_ is null and the release is skipped.
void QtUserInterface::SetBusy(bool busy) {
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        captured_ = QApplication::activeWindow();
        if (captured_) captured_->grabMouse();
    } else {
        QApplication::restoreOverrideCursor();
        if (captured_) captured_->releaseMouse();
        captured_ = nullptr;
    }
}

void CenterForm(QWidget* window) {
    if (!window) return;
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    // move() places the outer frame, so the size must include the title bar and borders. On a 1920
    // x 1080 screen at 0,0 a 400 x 200 frame goes to 760,440.
    const QSize size = window->frameGeometry().size();
    window->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

void ApplyDisplayFont(QWidget* window) {
    if (!window) return;
    const QString face = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    // Changes only the family in a copy of each widget's own font; one common font for all would
    // flatten their sizes and bold faces.
    auto apply = [&](QWidget* w) {
        QFont f = w->font();
        f.setFamily(face);
        w->setFont(f);
    };
    apply(window);
    for (QWidget* child : window->findChildren<QWidget*>()) apply(child);
}

void ApplyCaption(QWidget* widget, int textId) {
    if (!widget) return;
    const QString text = QString::fromStdString(LoadText(textId));
    if (text.isEmpty()) return;
    // Buttons, labels and group boxes each keep their caption in a different property; any other
    // widget gets it as its window title.
    if (auto* b = qobject_cast<QAbstractButton*>(widget)) b->setText(text);
    else if (auto* l = qobject_cast<QLabel*>(widget)) l->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(widget)) g->setTitle(text);
    else widget->setWindowTitle(text);
}

// The old translator is removed first, so repeated calls do not pile them up. The application
// object owns the translator and must exist before this is called.
bool FollowTextBankInQt() {
    static QPointer<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    if (TextBankOffset() != kJapaneseBankOffset) return false;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(QLocale::Japanese, QLocale::Japan), "qtbase", "_",
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // installed is still null here, so a failed load leaves Qt's built-in texts and the next
        // call starts afresh.
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

}  // namespace nimbrel
