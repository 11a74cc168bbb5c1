#include "ui/symbols.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace velmora {
namespace {

struct Known {
    const char* name;
    const char* theme; // freedesktop icon name
};

constexpr Known known[] = {
    {"play.fill", "media-playback-start"},
    {"pause.fill", "media-playback-pause"},
    {"arrow.counterclockwise", "edit-undo"},
    {"eye", "view-visible"},
    {"eye.slash", "view-hidden"},
    {"clock.badge.exclamationmark", "alarm"},
    {"exclamationmark.triangle.fill", "dialog-warning"},
};

// Draws on a 64 by 64 canvas.
void draw(QPainter& p, const QString& name, const QColor& colour) {
    QPen pen(colour, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (name == u"play.fill") {
        QPainterPath path;
        path.moveTo(18, 10);
        path.lineTo(54, 32);
        path.lineTo(18, 54);
        path.closeSubpath();
        p.setBrush(colour);
        p.drawPath(path);
    } else if (name == u"pause.fill") {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(14, 10, 13, 44), 3, 3);
        p.drawRoundedRect(QRectF(37, 10, 13, 44), 3, 3);
    } else if (name == u"arrow.counterclockwise") {
        p.drawArc(QRectF(12, 12, 40, 40), 100 * 16, 300 * 16);
        QPainterPath head;
        head.moveTo(22, 4);
        head.lineTo(34, 13);
        head.lineTo(22, 22);
        head.closeSubpath();
        p.setBrush(colour);
        p.drawPath(head);
    } else if (name == u"eye" || name == u"eye.slash") {
        QPainterPath lid;
        lid.moveTo(4, 32);
        lid.quadTo(32, 4, 60, 32);
        lid.quadTo(32, 60, 4, 32);
        p.drawPath(lid);
        p.setBrush(colour);
        p.drawEllipse(QPointF(32, 32), 7, 7);
        if (name == u"eye.slash")
            p.drawLine(QPointF(10, 54), QPointF(54, 10));
    } else if (name == u"clock.badge.exclamationmark") {
        p.drawEllipse(QPointF(28, 34), 22, 22);
        p.drawLine(QPointF(28, 34), QPointF(28, 20));
        p.drawLine(QPointF(28, 34), QPointF(38, 40));
        p.drawLine(QPointF(56, 6), QPointF(56, 22));
        p.drawPoint(QPointF(56, 32));
    } else if (name == u"exclamationmark.triangle.fill") {
        QPainterPath path;
        path.moveTo(32, 6);
        path.lineTo(60, 56);
        path.lineTo(4, 56);
        path.closeSubpath();
        p.setBrush(colour);
        p.drawPath(path);
        p.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(32, 24), QPointF(32, 38));
        p.drawPoint(QPointF(32, 48));
    }
}

} // namespace

QIcon symbol(const QString& name, const QColor& colour) {
    const Known* match = nullptr;
    for (const Known& k : known)
        if (name == QLatin1String(k.name))
            match = &k;
    if (!match)
        return {};
    QString theme = QLatin1String(match->theme);
    if (QIcon::hasThemeIcon(theme))
        return QIcon::fromTheme(theme);

    static QHash<QString, QIcon> drawn;
    QString key = name + u'/' + colour.name(QColor::HexArgb);
    auto found = drawn.constFind(key);
    if (found != drawn.constEnd())
        return *found;
    QIcon icon;
    for (int side : {16, 32, 64}) {
        QPixmap pixmap(64, 64);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p, name, colour);
        p.end();
        icon.addPixmap(pixmap.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    drawn.insert(key, icon);
    return icon;
}

} // namespace velmora
