/*
 * Turns a symbol and a colour into an icon. A symbol with a theme name is looked up in the
 * desktop's icon theme first; the others, and names the theme lacks, are painted here at six
 * sizes. Painted icons are kept in a cache for the life of the process, so each combination of
 * symbol and colour is painted once. Painting uses QPixmap and therefore needs the GUI application
 * object to exist.
 */
#include "ui/symbols.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

namespace velmora {

namespace {

// The two fields go together: a theme name comes with the 64 grid and drawLarge, a null one with
// the 24 grid and drawSmall. symbolIcon picks the drawing function by `theme` and the scale by
// `grid`, so a mismatched pair would draw at the wrong size.
struct Drawing {
    const char* theme; // the freedesktop icon that stands for it, or null to always draw it
    double grid;       // the side of the square it is drawn on: 64 for the panel's, 24 for the views'
};

Drawing drawingOf(Symbol symbol) {
    // With no default label, compilers that check enum switches can point out a symbol that has no
    // case here.
    switch (symbol) {
    case Symbol::play:
        return {"media-playback-start", 64};
    case Symbol::pause:
        return {"media-playback-pause", 64};
    case Symbol::reset:
        return {"edit-undo", 64};
    case Symbol::eye:
        return {"view-visible", 64};
    case Symbol::eyeSlash:
        return {"view-hidden", 64};
    case Symbol::clockBadge:
        return {"alarm", 64};
    case Symbol::warning:
        return {"dialog-warning", 64};
    case Symbol::circle:
    case Symbol::checkmarkCircle:
    case Symbol::playCircleFill:
    case Symbol::pencil:
    case Symbol::duplicate:
    case Symbol::trash:
        break;
    }
    return {nullptr, 24};
}

// The control panel's symbols, on a 64 by 64 grid.
void drawLarge(QPainter& p, Symbol symbol, const QColor& colour) {
    // The width is in grid units and scales with the picture: 6 of 64 comes to 1.5 pixels at size
    // 16 and 6 pixels at size 64.
    QPen pen(colour, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (symbol) {
    case Symbol::play: {
        QPainterPath path;
        path.moveTo(18, 10);
        path.lineTo(54, 32);
        path.lineTo(18, 54);
        path.closeSubpath();
        p.setBrush(colour);
        p.drawPath(path);
        break;
    }
    case Symbol::pause:
        // No outline here: the 6-unit pen would add 3 units to each side of both bars and shrink
        // the gap between them from 10 units to 4.
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(14, 10, 13, 44), 3, 3);
        p.drawRoundedRect(QRectF(37, 10, 13, 44), 3, 3);
        break;
    case Symbol::reset: {
        // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock. This one
        // starts at 100 degrees and sweeps 300, which leaves a gap from 40 to 100 degrees; the
        // arrow head sits on the 100-degree end and points into the gap.
        p.drawArc(QRectF(12, 12, 40, 40), 100 * 16, 300 * 16);
        QPainterPath head;
        head.moveTo(22, 4);
        head.lineTo(34, 13);
        head.lineTo(22, 22);
        head.closeSubpath();
        p.setBrush(colour);
        p.drawPath(head);
        break;
    }
    case Symbol::eye:
    case Symbol::eyeSlash: {
        QPainterPath lid;
        lid.moveTo(4, 32);
        // The curve reaches only halfway to its control points, so the lid spans y 18 to 46, not 4
        // to 60.
        lid.quadTo(32, 4, 60, 32);
        lid.quadTo(32, 60, 4, 32);
        p.drawPath(lid);
        // Set after the lid is drawn, so that the lid stays hollow and only the pupil is filled.
        p.setBrush(colour);
        p.drawEllipse(QPointF(32, 32), 7, 7);
        if (symbol == Symbol::eyeSlash)
            p.drawLine(QPointF(10, 54), QPointF(54, 10));
        break;
    }
    case Symbol::clockBadge:
        p.drawEllipse(QPointF(28, 34), 22, 22);
        p.drawLine(QPointF(28, 34), QPointF(28, 20));
        p.drawLine(QPointF(28, 34), QPointF(38, 40));
        p.drawLine(QPointF(56, 6), QPointF(56, 22));
        // A single point drawn with the round-capped pen becomes a dot 6 units across.
        p.drawPoint(QPointF(56, 32));
        break;
    case Symbol::warning: {
        QPainterPath path;
        path.moveTo(32, 6);
        path.lineTo(60, 56);
        path.lineTo(4, 56);
        path.closeSubpath();
        p.setBrush(colour);
        p.drawPath(path);
        // The mark is white whatever `colour` is, and is painted after the triangle so that it
        // lies on top of it.
        p.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(32, 24), QPointF(32, 38));
        p.drawPoint(QPointF(32, 48));
        break;
    }
    // A symbol that belongs to the other grid paints nothing and would leave the pixmap
    // transparent.
    default:
        break;
    }
}

// The views' symbols, on a 24 by 24 grid.
void drawSmall(QPainter& p, Symbol symbol, const QColor& colour) {
    QPen pen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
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
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        // The triangle is cut out of the disc, not painted over it, so the background shows
        // through and no second colour is needed.
        p.drawPath(path.subtracted(triangle));
        break;
    }
    case Symbol::pencil:
        p.drawPolygon(QPolygonF(
            {QPointF(4, 20), QPointF(5, 15), QPointF(15.5, 4.5), QPointF(19.5, 8.5), QPointF(9, 19)}));
        p.drawLine(QPointF(13, 7), QPointF(17, 11));
        break;
    case Symbol::duplicate:
        // The rear sheet is left open where the front one lies, so that no line of it runs through
        // the front sheet.
        p.drawPolyline(
            QPolygonF({QPointF(6, 15), QPointF(3, 15), QPointF(3, 3), QPointF(15, 3), QPointF(15, 6)}));
        p.drawRoundedRect(QRectF(8, 8, 13, 13), 2, 2);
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
    default:
        break;
    }
}

} // namespace

QIcon symbolIcon(Symbol symbol, const QColor& colour) {
    const Drawing drawing = drawingOf(symbol);
    if (drawing.theme) {
        const QString theme = QLatin1String(drawing.theme);
        // Asked on every call, ahead of the cache, so a changed theme takes effect at the next
        // call. A theme icon keeps its own look: `colour` is not applied to it.
        if (QIcon::hasThemeIcon(theme))
            return QIcon::fromTheme(theme);
    }

    // Row buttons ask for the same few icons over and over.
    static QHash<QString, QIcon> drawn;
    // The alpha is part of the key, so the same colour at another opacity gets its own entry. An
    // opaque 2A6FDB circle has the key "7/#ff2a6fdb".
    const QString key = QString::number(int(symbol)) + u'/' + colour.name(QColor::HexArgb);
    auto found = drawn.constFind(key);
    if (found != drawn.constEnd())
        return *found;
    QIcon icon;
    for (int side : {16, 20, 24, 32, 48, 64}) {
        QPixmap pixmap(side, side);
        // A new pixmap's contents are undefined until it is filled.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // `grid` is a double, so this is not an integer division: 16 on the 64 grid gives 0.25,
        // and 16 on the 24 grid about 0.67 instead of 0.
        p.scale(side / drawing.grid, side / drawing.grid);
        if (drawing.theme)
            drawLarge(p, symbol, colour);
        else
            drawSmall(p, symbol, colour);
        // Painting has to end before the pixmap is handed to the icon.
        p.end();
        icon.addPixmap(pixmap);
    }
    drawn.insert(key, icon);
    return icon;
}

} // namespace velmora
