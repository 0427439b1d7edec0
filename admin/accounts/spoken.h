// A caption as a screen reader, a tooltip or a menu names the control: no
// mnemonic mark (the "&" of "&Edit", the whole "(&E)" of a Japanese caption)
// and no trailing colon.
#pragma once

#include <QRegularExpression>
#include <QString>

namespace nimbrel::admin {

inline QString Spoken(QString caption) {
    static const QRegularExpression bracketed(QStringLiteral("\\(&.\\)"));
    caption.remove(bracketed);
    caption.remove('&');
    caption = caption.trimmed();
    while (caption.endsWith(':') || caption.endsWith(QChar(0xFF1A))) caption = caption.chopped(1).trimmed();
    return caption;
}

}  // namespace nimbrel::admin
