/*
 * Picks the help page for the current language and shows it in a single browser window. ShowHelp
 * builds the window on first use and, while it stays open, only reloads, centres and raises it;
 * closing it destroys it, so the next call builds a new one.
 */
#include "admin/help_window.h"

#include <QFileInfo>

#include <filesystem>
#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>

#include "common/qt/qt_ui.h"
#include "common/qt/window_memory.h"
#include "common/texts.h"
#include "platform/install_layout.h"

namespace nimbrel::admin {

namespace {
// Becomes null by itself when the window is deleted on close, which is how ShowHelp knows to build
// another.
QPointer<QTextBrowser> g_help;
}  // namespace

// Beside the program in the build tree, in the share folder once installed.
std::string HelpFilePath(const std::string& programFolder) {
    const bool japanese = TextBankOffset() == kJapaneseBankOffset;
    if (japanese) {
        const auto localized = platform::FirstExisting(platform::DataFileCandidates(programFolder, "help/quillon-ja.html"));
        // Checked again because the path returned may not exist; the default page is then used
        // instead.
        if (std::filesystem::exists(localized)) return localized.string();
    }
    return platform::FirstExisting(platform::DataFileCandidates(programFolder, "help/quillon.html")).string();
}

void ShowHelp(const std::string& programFolder, QWidget* owner) {
    const QString path = QString::fromStdString(HelpFilePath(programFolder));
    if (!g_help) {
        g_help = new QTextBrowser(owner);
        // Makes it a separate window although it has a parent. The owner of the call that built it
        // stays its parent; later owners are ignored.
        g_help->setWindowFlag(Qt::Window);
        g_help->setObjectName("frmHelp");
        g_help->setAttribute(Qt::WA_DeleteOnClose);
        g_help->setOpenExternalLinks(true);
        g_help->resize(560, 480);
        g_help->setMinimumSize(320, 240);
        // A reading window closes the way a browser tab does.
        for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
            auto* close = new QShortcut(key, g_help);
            QObject::connect(close, &QShortcut::activated, g_help, &QWidget::close);
        }
        qt::RememberPlace(g_help);
    }
    const std::string title = LoadText(1285);
    // Removes the ampersand that marks a shortcut letter in a caption, since a title would show
    // it.
    g_help->setWindowTitle(QString::fromStdString(title.empty() ? "Help" : title).remove('&'));
    g_help->setAccessibleName(g_help->windowTitle());
    if (QFileInfo::exists(path)) g_help->setSource(QUrl::fromLocalFile(path));
    else g_help->setPlainText("The help file is missing: " + path);
    g_help->show();
    CenterForm(g_help);
    g_help->raise();
    g_help->activateWindow();
}

}  // namespace nimbrel::admin
