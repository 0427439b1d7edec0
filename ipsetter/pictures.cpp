/*
 * Draws the program's pictures with QPainter, each on a new transparent pixmap that is returned by
 * value. The two computer pictures share one drawing routine and differ only in the screen's
 * colours and in what the screen shows: a question mark or lines of text. The toolbar pictures are
 * drawn directly in pixels. A QPixmap needs a running QGuiApplication, so none of these functions
 * may be called before it exists.
 */
#include "ipsetter/pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace nimbrel::ipsetter {

namespace {

QPixmap Blank(int size) {
    // A new QPixmap holds undefined pixels, so the fill is needed before anything is painted over
    // it.
    QPixmap p(size, size);
    p.fill(Qt::transparent);
    return p;
}

// A tower beside a monitor; the screen tells the state.
QPixmap Computer(const QColor& screenTop, const QColor& screenBottom, bool question) {
    QPixmap pixmap = Blank(kComputerPictureSize);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 48-unit grid, scaled to the picture.
    p.scale(kComputerPictureSize / 48.0, kComputerPictureSize / 48.0);
    const QColor case_(0xD8, 0xD8, 0xD0), edge(0x50, 0x50, 0x58);

    // Tower.
    p.setPen(QPen(edge, 1));
    p.setBrush(case_);
    p.drawRoundedRect(QRectF(33.5, 8.5, 12, 34), 1.5, 1.5);
    p.setBrush(QColor(0x90, 0x90, 0x98));
    for (int y : {13, 17}) p.drawRect(QRectF(35.5, y + 0.5, 8, 2));
    p.setBrush(QColor(0x30, 0xC0, 0x40));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(39.5, 37.5), 1.3, 1.3);

    // Monitor with its stand.
    p.setPen(QPen(edge, 1));
    // The lamp above was drawn without a pen, so the outline pen had to be set again for the
    // monitor.
    p.setBrush(case_);
    p.drawRect(QRectF(14.5, 33.5, 8, 4));
    p.drawRoundedRect(QRectF(8.5, 37.5, 20, 4), 1.5, 1.5);
    p.drawRoundedRect(QRectF(1.5, 6.5, 34 - 1, 28), 2.5, 2.5);
    QLinearGradient g(0, 10, 0, 31);
    g.setColorAt(0, screenTop);
    g.setColorAt(1, screenBottom);
    p.setBrush(g);
    // The gradient runs in the same grid units as the screen; beyond its two ends QLinearGradient
    // repeats the end colour.
    p.drawRect(QRectF(4.5, 9.5, 27, 21));
    if (question) {
        QFont f = p.font();
        f.setBold(true);
        f.setPixelSize(16);
        p.setFont(f);
        p.setPen(QColor(0xFF, 0xD0, 0x30));
        p.drawText(QRectF(4.5, 9.5, 27, 21), Qt::AlignCenter, "?");
    } else {
        p.setPen(QPen(QColor(255, 255, 255, 170), 1.5));
        // The third line stops at 18 instead of 27, like the short last line of a paragraph.
        for (int y : {14, 18, 22}) p.drawLine(QPointF(8, y), QPointF(y == 22 ? 18 : 27, y));
    }
    return pixmap;
}

}  // namespace

QPixmap ComputerWithAddressPicture() { return Computer(QColor(0x3A, 0x8E, 0xE6), QColor(0x12, 0x4A, 0x9A), false); }

QPixmap ComputerWithoutAddressPicture() {
    return Computer(QColor(0x80, 0x80, 0x88), QColor(0x40, 0x40, 0x48), true);
}

QPixmap FindServersPicture() {
    QPixmap pixmap = Blank(kToolbarPictureSize);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x30, 0x30, 0x38), 3.5, Qt::SolidLine, Qt::RoundCap));
    // The handle goes first so that the lens, drawn later, covers its inner end.
    p.drawLine(QPointF(19, 19), QPointF(28, 28));
    p.setPen(QPen(QColor(0x40, 0x40, 0x48), 2.5));
    p.setBrush(QColor(0xCC, 0xE6, 0xFF, 200));
    p.drawEllipse(QPointF(13, 13), 9, 9);
    p.setPen(QPen(QColor(0x20, 0x70, 0xD0), 1.5));
    // QPainter counts angles in sixteenths of a degree, anticlockwise from three o'clock: this
    // glint runs from 100 to 170 degrees, at the upper left of the lens.
    p.drawArc(QRectF(7, 7, 12, 12), 100 * 16, 70 * 16);
    return pixmap;
}

QPixmap PropertiesPicture() {
    QPixmap pixmap = Blank(kToolbarPictureSize);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x50, 0x50, 0x58), 1));
    p.setBrush(QColor(0xFA, 0xFA, 0xF5));
    // With a pen one pixel wide, an edge at 5.5 covers exactly pixel 5; whole coordinates would
    // blur the outline over two pixels.
    p.drawRect(QRectF(5.5, 2.5, 21, 27));
    p.setPen(QPen(QColor(0x20, 0x70, 0xD0), 2));
    for (int y : {9, 14, 19, 24}) p.drawLine(QPointF(9, y), QPointF(y == 24 ? 16 : 23, y));
    return pixmap;
}

QPixmap RebootPicture() {
    QPixmap pixmap = Blank(kToolbarPictureSize);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor red(0xC8, 0x30, 0x28);
    p.setPen(QPen(red, 3.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // From 120 degrees the arc sweeps 300 degrees to 420, that is 60, leaving a gap at the top.
    // The arrow head below sits on the arc's left end, near (10.5, 6.5), and points into the gap.
    p.drawArc(QRectF(5, 5, 22, 22), 120 * 16, 300 * 16);
    QPainterPath head;
    head.moveTo(6, 3);
    head.lineTo(15, 8);
    head.lineTo(6, 13);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(red);
    p.drawPath(head);
    return pixmap;
}

}  // namespace nimbrel::ipsetter
