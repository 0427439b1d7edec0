/*
 * Paints the connection pictures of the server rows and the toolbar icons at run time instead of
 * loading image files. Each public function gets a transparent pixmap from Canvas and draws on it
 * in logical units, so the same coordinates serve every scale. The connection picture combines a
 * tower with a plug, except for member 2, which is a small bar of its own.
 */
#include "admin/pictures.h"

#include <QPainter>
#include <QPainterPath>

namespace nimbrel::admin {

namespace {

QPixmap Canvas(QSize logical, qreal scale) {
    // A 32 x 32 picture at scale 1.5 gets 48 x 48 real pixels. The device pixel ratio set next
    // lets the painter go on counting in 32 x 32 units.
    QPixmap pixmap(logical * scale);
    pixmap.setDevicePixelRatio(scale);
    // A new pixmap has undefined content, so it has to be cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A small server tower: the row's picture in every state.
void DrawTower(QPainter& p, const QColor& light) {
    p.setPen(QPen(QColor(60, 60, 60), 1.2));
    p.setBrush(QColor(200, 200, 205));
    p.drawRoundedRect(QRectF(6.5, 3.5, 15, 25), 2, 2);
    // Three slots at y = 8.5, 12.5 and 16.5, which leaves the lower part of the case free for the
    // light.
    for (int i = 0; i < 3; ++i) {
        p.setPen(QPen(QColor(90, 90, 100), 1));
        p.drawLine(QPointF(9, 8.5 + i * 4), QPointF(19, 8.5 + i * 4));
    }
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(light);
    p.drawEllipse(QPointF(14, 23), 2.6, 2.6);
}

void DrawPlug(QPainter& p, bool joined) {
    // The cable starts at x = 22, just right of the tower's edge at 21.5. Joined, it runs unbroken
    // to 30 through a connector; otherwise a gap from 24.5 to 27.5 shows that it is open.
    p.setPen(QPen(QColor(40, 40, 40), 1.5));
    if (joined) {
        p.setBrush(QColor(40, 150, 60));
        p.drawLine(QPointF(22, 18), QPointF(30, 18));
        p.drawRect(QRectF(24, 15, 4, 6));
    } else {
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(22, 18), QPointF(24.5, 18));
        p.drawLine(QPointF(27.5, 18), QPointF(30, 18));
    }
}

void DrawIcon(QPainter& p, ToolIcon icon, const QColor& ink) {
    // The shapes below assume a 32 x 32 canvas.
    p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (icon) {
        case ToolIcon::Console:  // a screen with a prompt
            p.drawRoundedRect(QRectF(4, 5, 24, 17), 2, 2);
            p.drawLine(QPointF(11, 26), QPointF(21, 26));
            p.drawLine(QPointF(8, 10), QPointF(12, 13.5));
            p.drawLine(QPointF(12, 13.5), QPointF(8, 17));
            p.drawLine(QPointF(14, 17), QPointF(20, 17));
            break;
        case ToolIcon::Users:  // one person
            p.drawEllipse(QPointF(16, 10), 5, 5);
            // drawArc counts in sixteenths of a degree, counter-clockwise from three o'clock, so 0
            // and 180 * 16 give the upper half: shoulders from y = 26 up to 17.
            p.drawArc(QRectF(6, 17, 20, 18), 0, 180 * 16);
            break;
        case ToolIcon::Groups:  // three persons
            p.drawEllipse(QPointF(9, 12), 3.5, 3.5);
            p.drawEllipse(QPointF(23, 12), 3.5, 3.5);
            p.drawEllipse(QPointF(16, 9), 4, 4);
            p.drawArc(QRectF(8, 15, 16, 16), 0, 180 * 16);
            // The outer shoulders each stop 20 degrees short on the side facing the middle person:
            // this arc covers 20 to 180 degrees, the next one 0 to 160.
            p.drawArc(QRectF(2, 17, 13, 12), 20 * 16, 160 * 16);
            p.drawArc(QRectF(17, 17, 13, 12), 0, 160 * 16);
            break;
        case ToolIcon::Options:  // a slider panel
            for (int i = 0; i < 3; ++i) p.drawLine(QPointF(5, 8 + i * 8), QPointF(27, 8 + i * 8));
            p.setBrush(ink);
            p.drawEllipse(QPointF(11, 8), 2.5, 2.5);
            p.drawEllipse(QPointF(21, 16), 2.5, 2.5);
            p.drawEllipse(QPointF(14, 24), 2.5, 2.5);
            break;
        // The braces give path its own scope; without them the jump to the Exit case would cross
        // its initialisation and not compile.
        case ToolIcon::Help: {  // a question mark in a circle
            p.drawEllipse(QPointF(16, 16), 12, 12);
            QPainterPath path;
            path.moveTo(12, 12);
            // The first curve forms the bow, peaking near y = 7.9; the second leads it down to the
            // stem's end at (16, 19.5), above the dot.
            path.cubicTo(12, 6.5, 20.5, 6.5, 20.5, 12);
            path.cubicTo(20.5, 15.5, 16, 15.5, 16, 19.5);
            p.drawPath(path);
            p.setBrush(ink);
            p.drawEllipse(QPointF(16, 23.5), 1.3, 1.3);
            break;
        }
        case ToolIcon::Exit:  // a door with an arrow
            p.drawRect(QRectF(5, 4, 13, 24));
            // The shaft starts inside the door at x = 14 and crosses its right side at 18, so the
            // arrow points out.
            p.drawLine(QPointF(14, 16), QPointF(28, 16));
            p.drawLine(QPointF(23, 11), QPointF(28, 16));
            p.drawLine(QPointF(23, 21), QPointF(28, 16));
            break;
    }
}

}  // namespace

// Every value other than 2 gets the square size. ConnectionStatusPicture takes its canvas from
// here, so size and picture agree.
QSize ConnectionStatusSize(int member) { return member == 2 ? QSize(25, 10) : QSize(32, 32); }

QPixmap ConnectionStatusPicture(int member, qreal scale) {
    QPixmap pixmap = Canvas(ConnectionStatusSize(member), scale);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (member == 2) {
        // Third state: the server still holds the connection; an amber bar.
        p.setPen(QPen(QColor(120, 80, 0), 1));
        p.setBrush(QColor(240, 170, 30));
        // The half-unit inset leaves room for the pen of width 1: the outline then reaches exactly
        // from 0 to 25 and from 0 to 10.
        p.drawRoundedRect(QRectF(0.5, 0.5, 24, 9), 3, 3);
        p.setPen(QPen(QColor(90, 60, 0), 1.2));
        p.drawLine(QPointF(6, 5), QPointF(19, 5));
        return pixmap;
    }
    // Any member other than 1 or 2 is drawn as not logged in, with a grey light and an open plug.
    const bool loggedIn = member == 1;
    DrawTower(p, loggedIn ? QColor(40, 200, 70) : QColor(130, 130, 130));
    DrawPlug(p, loggedIn);
    return pixmap;
}

QPixmap ToolbarPicture(ToolIcon icon, bool active, qreal scale) {
    QPixmap pixmap = Canvas(QSize(32, 32), scale);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The state changes only the colour, blue or grey; the shape is the same.
    DrawIcon(p, icon, active ? QColor(20, 70, 160) : QColor(150, 150, 150));
    return pixmap;
}

}  // namespace nimbrel::admin
