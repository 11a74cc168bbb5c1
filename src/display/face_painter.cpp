#include "display/face_painter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace velmora {

namespace {

void drawLine(QPainter& painter, const TextPlace& place, const QString& line, double top,
              const QColor& color) {
    QFontMetricsF metrics(place.font);
    double width = textWidth(place.font, line, place.equalDigits);
    double x = place.rect.center().x() - width / 2;
    double baseline = top + metrics.ascent();
    painter.setPen(color);
    if (!place.equalDigits) {
        painter.drawText(QPointF(x, baseline), line);
        return;
    }
    // Each digit sits in the middle of a cell as wide as the widest digit, so the text keeps its
    // width while the digits change.
    double cell = digitCell(place.font);
    QString run;
    auto flush = [&] {
        if (run.isEmpty())
            return;
        painter.drawText(QPointF(x, baseline), run);
        x += metrics.horizontalAdvance(run);
        run.clear();
    };
    for (QChar c : line) {
        if (c.isDigit() && c.unicode() < 128) {
            flush();
            double advance = metrics.horizontalAdvance(c);
            painter.drawText(QPointF(x + (cell - advance) / 2, baseline), QString(c));
            x += cell;
        } else {
            run += c;
        }
    }
    flush();
}

void drawText(QPainter& painter, const TextPlace& place, const QColor& color) {
    painter.setFont(place.font);
    QFontMetricsF metrics(place.font);
    double top = place.rect.top();
    for (const QString& line : place.lines) {
        drawLine(painter, place, line, top, color);
        top += metrics.height() + metrics.leading();
    }
}

QPainterPath capsule(const QRectF& rect) {
    QPainterPath path;
    double radius = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

void paintFace(QPainter& painter, const FaceModel& model, const FaceLayout& layout, const QImage& logo) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(layout.area);
    painter.fillRect(layout.area, model.background);
    if (model.blackout) {
        painter.restore();
        return;
    }

    if (model.title && layout.title)
        drawText(painter, *layout.title, model.title->color);
    if (model.speaker && layout.speaker)
        drawText(painter, *layout.speaker, model.speaker->color);
    drawText(painter, layout.time, model.time.color);

    if (layout.bar) {
        double half = layout.barLine / 2;
        painter.setPen(QPen(model.phaseColor, layout.barLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(capsule(layout.bar->adjusted(half, half, -half, -half)));
        if (layout.barFill && layout.barFill->width() > 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(model.phaseColor);
            painter.drawPath(capsule(*layout.barFill));
        }
    }

    if (model.message && layout.messageBox && layout.message) {
        painter.save();
        painter.setOpacity(model.messageOpacity);
        painter.setPen(Qt::NoPen);
        painter.setBrush(model.messageBox);
        painter.drawRoundedRect(*layout.messageBox, layout.messageRadius, layout.messageRadius);
        drawText(painter, *layout.message, model.message->color);
        painter.restore();
    }

    if (model.next && layout.next)
        drawText(painter, *layout.next, model.next->color);
    if (model.schedule && layout.schedule)
        drawText(painter, *layout.schedule, model.schedule->color);
    if (model.clock && layout.clock)
        drawText(painter, *layout.clock, model.clock->color);

    if (layout.logo && !logo.isNull())
        painter.drawImage(*layout.logo, logo);
    painter.restore();
}

void paintFace(QPainter& painter, const QRectF& area, const TimerState& state, const Look& look,
               const QImage& logo, double now, const FaceFonts& fonts) {
    FaceModel model = faceModel(state, look, !logo.isNull(), now);
    FaceLayout layout = layoutFace(model, area, logo.isNull() ? QSizeF() : QSizeF(logo.size()), fonts);
    paintFace(painter, model, layout, logo);
}

} // namespace velmora
