/*
 * Paints the console's images with QPainter, each on a transparent square from Blank. The two row
 * marks are drawn once and handed out by reference, while icons are painted anew on each call.
 * Coordinates are pixels from the top left with y growing downwards, and later strokes cover
 * earlier ones, so the drawing order matters.
 */
#include "console/pictures.h"

#include <QPainter>
#include <QPainterPath>

namespace nimbrel::console {

namespace {

QPixmap Blank(int size) {
    QPixmap p(size, size);
    // A new QPixmap has undefined contents until it is filled.
    p.fill(Qt::transparent);
    return p;
}

QPixmap Box(bool checked) {
    QPixmap pixmap = Blank(kMarkPictureSize);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x40, 0x40, 0x48), 1));
    p.setBrush(Qt::white);
    // The half-pixel offset puts the one-pixel outline exactly on pixels 2 and 13; on whole
    // coordinates antialiasing would smear it over two.
    p.drawRect(QRectF(2.5, 2.5, 11, 11));
    if (checked) {
        QPainterPath tick;
        tick.moveTo(4.5, 8.0);
        tick.lineTo(7.0, 11.0);
        tick.lineTo(12.0, 4.5);
        p.setPen(QPen(QColor(0x10, 0x80, 0x20), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // drawPath fills open paths too, so the white brush has to go before the tick is drawn.
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    }
    return pixmap;
}

// A simple glyph per toolbar button, on a 24-unit grid.
QPixmap Glyph(ToolPicture which) {
    constexpr int size = 24;
    QPixmap pixmap = Blank(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x20, 0x40, 0x80), red(0xB0, 0x20, 0x20), green(0x20, 0x80, 0x30);
    QPen pen(ink, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    switch (which) {
    case ToolPicture::Refresh:
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // From 30 over 300 degrees the arc ends at 330, leaving a gap of 60 on the right, with the
        // arrow head at its upper end.
        p.drawArc(QRectF(4, 4, 16, 16), 30 * 16, 300 * 16);
        p.drawLine(QPointF(19, 4), QPointF(19, 9));
        p.drawLine(QPointF(19, 9), QPointF(14, 9));
        break;
    case ToolPicture::Reboot:
        p.setPen(QPen(red, 2.0, Qt::SolidLine, Qt::RoundCap));
        // From 120 over 300 degrees the arc ends at 60, so the gap is at the top, where the
        // upright stroke passes through.
        p.drawArc(QRectF(4, 5, 16, 16), 120 * 16, 300 * 16);
        p.drawLine(QPointF(12, 2), QPointF(12, 12));
        break;
    case ToolPicture::Rename:
        p.drawLine(QPointF(5, 19), QPointF(17, 7));
        p.drawLine(QPointF(3, 21), QPointF(8, 20));
        p.drawLine(QPointF(15, 5), QPointF(19, 9));
        break;
    case ToolPicture::Message:
        p.drawRect(QRectF(3, 6, 18, 12));
        p.drawLine(QPointF(3, 6), QPointF(12, 13));
        p.drawLine(QPointF(21, 6), QPointF(12, 13));
        break;
    // The four disc operations share the disc and differ in one added shape, red for Dismount and
    // green for the others.
    case ToolPicture::Mount:
    case ToolPicture::Dismount:
    case ToolPicture::Replace:
    case ToolPicture::Mirror:
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawEllipse(QRectF(10, 10, 4, 4));
        p.setPen(QPen(which == ToolPicture::Dismount ? red : green, 2.0));
        if (which == ToolPicture::Mount) p.drawLine(QPointF(12, 0), QPointF(12, 6));
        if (which == ToolPicture::Dismount) p.drawLine(QPointF(16, 16), QPointF(22, 22));
        if (which == ToolPicture::Replace) p.drawArc(QRectF(14, 14, 8, 8), 0, 270 * 16);
        if (which == ToolPicture::Mirror) p.drawRect(QRectF(15, 15, 7, 7));
        break;
    case ToolPicture::Disconnect:
        p.drawLine(QPointF(2, 12), QPointF(9, 12));
        p.drawLine(QPointF(15, 12), QPointF(22, 12));
        p.setPen(QPen(red, 2.0));
        p.drawLine(QPointF(10, 6), QPointF(14, 18));
        break;
    case ToolPicture::Scan:
        for (int y = 4; y <= 20; y += 4) p.drawLine(QPointF(3, y), QPointF(21, y));
        break;
    case ToolPicture::Diagnostics:
        p.drawEllipse(QRectF(3, 3, 12, 12));
        p.drawLine(QPointF(14, 14), QPointF(21, 21));
        break;
    case ToolPicture::Close:
        p.drawRect(QRectF(4, 3, 12, 18));
        p.setPen(QPen(green, 2.0));
        p.drawLine(QPointF(12, 12), QPointF(21, 12));
        p.drawLine(QPointF(18, 9), QPointF(21, 12));
        p.drawLine(QPointF(18, 15), QPointF(21, 12));
        break;
    }
    return pixmap;
}

}  // namespace

const QPixmap& CheckMarkPicture() {
    // Drawn on the first call, not at load time, because a QPixmap needs the QGuiApplication to
    // exist.
    static const QPixmap picture = Box(true);
    return picture;
}

const QPixmap& NoCheckMarkPicture() {
    static const QPixmap picture = Box(false);
    return picture;
}

QIcon ConsoleIcon() {
    QPixmap pixmap = Blank(32);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x30, 0x30, 0x38), 1));
    p.setBrush(QColor(0xD8, 0xD8, 0xD0));
    p.drawRoundedRect(QRectF(2.5, 3.5, 27, 20), 2, 2);
    p.setBrush(QColor(0x20, 0x50, 0x90));
    p.drawRect(QRectF(5.5, 6.5, 21, 14));
    p.setPen(QPen(QColor(0x80, 0xE0, 0x80), 1.5));
    p.drawLine(QPointF(8, 10), QPointF(12, 13));
    p.drawLine(QPointF(12, 13), QPointF(8, 16));
    p.drawLine(QPointF(14, 17), QPointF(20, 17));
    // The prompt changed the pen and the screen changed the brush; both go back to the case's
    // colours for the stand.
    p.setPen(QPen(QColor(0x30, 0x30, 0x38), 1));
    p.setBrush(QColor(0xD8, 0xD8, 0xD0));
    p.drawRect(QRectF(10.5, 24.5, 11, 4));
    return QIcon(pixmap);
}

QIcon ToolbarIcon(ToolPicture which) { return QIcon(Glyph(which)); }

}  // namespace nimbrel::console
