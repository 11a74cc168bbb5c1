/*
 * Paints a symbol in a given colour into an icon made of six pixmaps. symbolIcon prepares and
 * scales a painter for each size, and draw puts the shape on it, so one set of coordinates serves
 * all sizes. Nothing is kept between calls: each one paints all six again.
 */
#include "ui/view_symbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

namespace velmora {

namespace {

// Draws on a 24 by 24 grid; the painter is scaled to the pixmap.
void draw(QPainter& p, Symbol symbol, const QColor& color) {
    // Two grid units wide, so the stroke grows with the picture: about 1.3 pixels at size 16 and 4
    // at size 48.
    QPen pen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (symbol) {
    case Symbol::circle:
        p.drawEllipse(QRectF(3, 3, 18, 18));
        break;
    case Symbol::checkmarkCircle:
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawPolyline(QPolygonF({QPointF(7.5, 12.5), QPointF(10.5, 15.5), QPointF(16.5, 8.5)}));
        break;
    case Symbol::playCircleFill: {
        QPainterPath path;
        path.addEllipse(QRectF(2, 2, 20, 20));
        QPainterPath triangle;
        triangle.addPolygon(QPolygonF({QPointF(9.5, 7), QPointF(9.5, 17), QPointF(17.5, 12)}));
        triangle.closeSubpath();
        // The disc needs no outline to match the other circles: it fills 2 to 22, just as their 3
        // to 21 does with one unit of stroke outside.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(path.subtracted(triangle));
        break;
    }
    case Symbol::pencil:
        p.drawPolygon(QPolygonF(
            {QPointF(4, 20), QPointF(5, 15), QPointF(15.5, 4.5), QPointF(19.5, 8.5), QPointF(9, 19)}));
        p.drawLine(QPointF(13, 7), QPointF(17, 11));
        break;
    case Symbol::duplicate:
        p.drawPolyline(
            QPolygonF({QPointF(6, 15), QPointF(3, 15), QPointF(3, 3), QPointF(15, 3), QPointF(15, 6)}));
        p.drawRoundedRect(QRectF(8, 8, 13, 13), 2, 2);
        // The plus is centred on the front sheet: 8 + 13 / 2 = 14.5 both ways.
        p.drawLine(QPointF(14.5, 11), QPointF(14.5, 18));
        p.drawLine(QPointF(11, 14.5), QPointF(18, 14.5));
        break;
    case Symbol::trash:
        p.drawLine(QPointF(4, 6), QPointF(20, 6));
        p.drawPolyline(QPolygonF({QPointF(9, 6), QPointF(9, 3.5), QPointF(15, 3.5), QPointF(15, 6)}));
        p.drawPolygon(QPolygonF({QPointF(6, 6), QPointF(7, 20.5), QPointF(17, 20.5), QPointF(18, 6)}));
        p.drawLine(QPointF(10, 10), QPointF(10, 17));
        p.drawLine(QPointF(14, 10), QPointF(14, 17));
        break;
    }
}

} // namespace

QIcon symbolIcon(Symbol symbol, const QColor& color) {
    QIcon icon;
    for (int side : {16, 20, 24, 32, 48, 64}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // 24.0 keeps the division in floating point; with integers, sizes 16 and 20 would get a
        // scale of 0.
        p.scale(side / 24.0, side / 24.0);
        draw(p, symbol, color);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace velmora
