#include "admin/help_window.h"

#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>

#include "common/qt/qt_ui.h"
#include "common/texts.h"

namespace nimbrel::admin {

namespace {
QPointer<QTextBrowser> g_help;
}  // namespace

std::string HelpFilePath(const std::string& programFolder) {
    const bool japanese = TextBankOffset() == kJapaneseBankOffset;
    const std::string localized = programFolder + "/help/quillon-ja.html";
    if (japanese && QFileInfo::exists(QString::fromStdString(localized))) return localized;
    return programFolder + "/help/quillon.html";
}

void ShowHelp(const std::string& programFolder, QWidget* owner) {
    const QString path = QString::fromStdString(HelpFilePath(programFolder));
    if (!g_help) {
        g_help = new QTextBrowser(owner);
        g_help->setWindowFlag(Qt::Window);
        g_help->setObjectName("frmHelp");
        g_help->setAttribute(Qt::WA_DeleteOnClose);
        g_help->setOpenExternalLinks(true);
        g_help->resize(560, 480);
    }
    const std::string title = LoadText(1285);
    g_help->setWindowTitle(QString::fromStdString(title.empty() ? "Help" : title).remove('&'));
    if (QFileInfo::exists(path)) g_help->setSource(QUrl::fromLocalFile(path));
    else g_help->setPlainText("The help file is missing: " + path);
    g_help->show();
    CenterForm(g_help);
    g_help->raise();
    g_help->activateWindow();
}

}  // namespace nimbrel::admin
