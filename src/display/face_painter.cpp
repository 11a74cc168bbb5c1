/*
 * Paints a face from its model and layout, and works out which region must be painted again when
 * one frame follows another. The model supplies texts, colours and opacity, the layout supplies
 * places and fonts, and a part is drawn only when both have it. Drawing and damage share the same
 * outward-rounded bounds for glyphs and shapes, so a part counted as changed is also one that the
 * partial paint draws. Whoever paints with a damage region must still have the earlier frame's
 * pixels outside it.
 */
#include "display/face_painter.h"

#include <algorithm>
#include <optional>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace velmora {

namespace {

// Centres one line in the place's rectangle. lineRuns splits the line into positioned runs and
// reports their total width, so with a centre at 400 and a width of 300 the first run's origin is
// x = 250 and the others are offset from it.
void drawLine(QPainter& painter, const TextPlace& place, const QString& line, double top,
              const QColor& color) {
    QFontMetricsF metrics(place.font);
    double width = 0;
    const std::vector<GlyphRun> runs = lineRuns(place.font, line, place.equalDigits, &width);
    const double x = place.rect.center().x() - width / 2;
    // drawText at a point takes the baseline, not the top of the line, so the ascent is added.
    const double baseline = top + metrics.ascent();
    painter.setPen(color);
    for (const GlyphRun& run : runs)
        painter.drawText(QPointF(x + run.x, baseline), run.text);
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

// The box a text's pixels stay in: glyphs may reach past their advance and line box, by far less than
// a third of the font size.
QRect inkBounds(const TextPlace& place) {
    // A 100 pixel font gets a margin of 30 and a 5 pixel font the minimum of 2; toAlignedRect then
    // rounds outward to whole pixels.
    double margin = std::max(2.0, 0.3 * place.font.pixelSize());
    return place.rect.adjusted(-margin, -margin, margin, margin).toAlignedRect();
}

// Antialiased edges of shapes reach one pixel beyond their rectangle.
QRect shapeBounds(const QRectF& rect) {
    return rect.adjusted(-2, -2, 2, 2).toAlignedRect();
}

// Compares everything but the colour that decides a text's pixels. The rectangle alone is not
// enough, since the font or the line breaks can change within it.
bool samePlace(const TextPlace& a, const TextPlace& b) {
    return a.rect == b.rect && a.font == b.font && a.lines == b.lines && a.equalDigits == b.equalDigits;
}

bool samePlace(const std::optional<TextPlace>& a, const std::optional<TextPlace>& b) {
    return a.has_value() == b.has_value() && (!a || samePlace(*a, *b));
}

// Half the shorter side as radius makes the two short ends full semicircles: a 200 by 20 bar gets
// a radius of 10.
QPainterPath capsule(const QRectF& rect) {
    QPainterPath path;
    double radius = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

// Paints back to front, so the order of the blocks below decides what covers what. The outer save
// and restore give the caller back its clip, pen, font and render hints, on the early blackout
// return too.
void paintFace(QPainter& painter, const FaceModel& model, const FaceLayout& layout, const QImage& logo,
               const QRegion& damage) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Within whatever clip the caller has set (the preview's rounded corners).
    painter.setClipRect(layout.area, Qt::IntersectClip);
    if (!damage.isEmpty())
        painter.setClipRegion(damage, Qt::IntersectClip);
    // Drawing what lies wholly outside the damage would change no pixel, and big glyphs are costly.
    auto reaches = [&](const QRect& bounds) { return damage.isEmpty() || damage.intersects(bounds); };
    auto reachesText = [&](const std::optional<TextPlace>& place) {
        return place && reaches(inkBounds(*place));
    };

    // The clip confines this fill to the damage. It wipes the old pixels there, so antialiased
    // edges are not blended over their previous copy.
    painter.fillRect(layout.area, model.background);
    if (model.blackout) {
        painter.restore();
        return;
    }

    if (model.title && reachesText(layout.title))
        drawText(painter, *layout.title, model.title->color);
    if (model.speaker && reachesText(layout.speaker))
        drawText(painter, *layout.speaker, model.speaker->color);
    if (reaches(inkBounds(layout.time)))
        drawText(painter, layout.time, model.time.color);

    if (layout.bar && reaches(shapeBounds(*layout.bar))) {
        double half = layout.barLine / 2;
        painter.setPen(QPen(model.phaseColor, layout.barLine));
        painter.setBrush(Qt::NoBrush);
        // A pen straddles its path, so the outline is inset by half its width: with a line of 4
        // the path moves in by 2 and the stroke's outer edge falls on the bar's rectangle.
        painter.drawPath(capsule(layout.bar->adjusted(half, half, -half, -half)));
        if (layout.barFill && layout.barFill->width() > 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(model.phaseColor);
            painter.drawPath(capsule(*layout.barFill));
        }
    }

    if (model.message && layout.messageBox && layout.message && reaches(shapeBounds(*layout.messageBox))) {
        // The inner save keeps the message's opacity from carrying over to the bottom line and the
        // logo.
        painter.save();
        painter.setOpacity(model.messageOpacity);
        painter.setPen(Qt::NoPen);
        painter.setBrush(model.messageBox);
        painter.drawRoundedRect(*layout.messageBox, layout.messageRadius, layout.messageRadius);
        drawText(painter, *layout.message, model.message->color);
        painter.restore();
    }

    if (model.next && reachesText(layout.next))
        drawText(painter, *layout.next, model.next->color);
    if (model.schedule && reachesText(layout.schedule))
        drawText(painter, *layout.schedule, model.schedule->color);
    if (model.clock && reachesText(layout.clock))
        drawText(painter, *layout.clock, model.clock->color);

    if (layout.logo && !logo.isNull() && reaches(shapeBounds(*layout.logo)))
        painter.drawImage(*layout.logo, logo);
    painter.restore();
}

// Compares the frames part by part and gathers the bounds of whatever differs, at the old place to
// erase it and at the new place to draw it. Both layouts must belong to their models. A logo is
// compared by presence and place only, so a caller that swaps one picture for another must ask for
// a full paint itself.
QRegion faceDamage(const FaceModel& before, const FaceLayout& beforeLayout, const FaceModel& after,
                   const FaceLayout& afterLayout) {
    // These changes can touch every pixel, so both whole areas are returned, including the part of
    // the old area that the new one no longer covers.
    if (beforeLayout.area != afterLayout.area || before.background != after.background ||
        before.blackout != after.blackout)
        return QRegion(beforeLayout.area.toAlignedRect()).united(afterLayout.area.toAlignedRect());
    QRegion damage;
    auto text = [&](const std::optional<FaceText>& a, const std::optional<TextPlace>& placeA,
                    const std::optional<FaceText>& b, const std::optional<TextPlace>& placeB) {
        if (a == b && samePlace(placeA, placeB))
            return;
        if (placeA)
            damage += inkBounds(*placeA);
        if (placeB)
            damage += inkBounds(*placeB);
    };
    // Unlike `text`, this does no comparison: the caller has already found a difference.
    auto shape = [&](const std::optional<QRectF>& a, const std::optional<QRectF>& b) {
        if (a)
            damage += shapeBounds(*a);
        if (b)
            damage += shapeBounds(*b);
    };

    text(before.title, beforeLayout.title, after.title, afterLayout.title);
    text(before.speaker, beforeLayout.speaker, after.speaker, afterLayout.speaker);
    // The time is not optional in either structure; both sides convert to filled optionals here.
    text(before.time, beforeLayout.time, after.time, afterLayout.time);
    // The phase colour paints outline and fill alike, so a change of it damages the whole bar, as
    // does a fill that appears or vanishes.
    if (before.phaseColor != after.phaseColor || beforeLayout.bar != afterLayout.bar ||
        beforeLayout.barLine != afterLayout.barLine ||
        beforeLayout.barFill.has_value() != afterLayout.barFill.has_value()) {
        shape(beforeLayout.bar, afterLayout.bar);
    } else if (beforeLayout.barFill && beforeLayout.barFill != afterLayout.barFill) {
        // Only the fill's rounded end moved: from a cap's length before the nearer end to the farther.
        const QRectF& a = *beforeLayout.barFill;
        // Holds a value because the branch above has taken the case where only one frame has a
        // fill. With right ends at 300 and 310 and a height of 20, the damage spans 280 to 310
        // before shapeBounds widens it by 2 on each side.
        const QRectF& b = *afterLayout.barFill;
        double from = std::min(a.right(), b.right()) - a.height();
        double to = std::max(a.right(), b.right());
        damage += shapeBounds(QRectF(QPointF(from, a.top()), QPointF(to, a.bottom())));
    }
    if (before.message != after.message || before.messageBox != after.messageBox ||
        before.messageOpacity != after.messageOpacity || beforeLayout.messageBox != afterLayout.messageBox ||
        beforeLayout.messageRadius != afterLayout.messageRadius ||
        !samePlace(beforeLayout.message, afterLayout.message)) {
        shape(beforeLayout.messageBox, afterLayout.messageBox);
        // The glyph bounds are added beside the box because they are computed separately and may
        // reach past it.
        for (const auto* place : {&beforeLayout.message, &afterLayout.message})
            if (*place)
                damage += inkBounds(**place);
    }
    text(before.next, beforeLayout.next, after.next, afterLayout.next);
    text(before.schedule, beforeLayout.schedule, after.schedule, afterLayout.schedule);
    text(before.clock, beforeLayout.clock, after.clock, afterLayout.clock);
    if (before.logo != after.logo || beforeLayout.logo != afterLayout.logo)
        shape(beforeLayout.logo, afterLayout.logo);
    return damage.intersected(afterLayout.area.toAlignedRect());
}

void paintFace(QPainter& painter, const QRectF& area, const TimerState& state, const Look& look,
               const QImage& logo, double now, const FaceFonts& fonts) {
    // A null logo counts as absent in the model and has an empty size in the layout, so the two
    // agree.
    FaceModel model = faceModel(state, look, !logo.isNull(), now);
    FaceLayout layout = layoutFace(model, area, logo.isNull() ? QSizeF() : QSizeF(logo.size()), fonts);
    paintFace(painter, model, layout, logo);
}

} // namespace velmora
