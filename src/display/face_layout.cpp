#include "display/face_layout.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>

namespace velmora {

namespace {

constexpr double rowGap = 0.025;

QFont makeFont(const QString& family, QFont::Weight weight, double pixels) {
    QFont font(family);
    font.setWeight(weight);
    font.setPixelSize(std::max(1, int(std::lround(pixels))));
    font.setKerning(true);
    return font;
}

// The text, shortened at its end until it and an ellipsis fit `width`.
QString cutWithEllipsis(QString text, const QFont& font, double width) {
    QFontMetricsF metrics(font);
    const QString ellipsis(QChar(0x2026));
    text = text.trimmed();
    while (!text.isEmpty() && metrics.horizontalAdvance(text + ellipsis) > width)
        text.chop(text.size() >= 2 && text.at(text.size() - 1).isLowSurrogate() ? 2 : 1);
    return text.trimmed() + ellipsis;
}

// The size a one-line text may take: its full size, smaller when it is too wide, never below the
// smallest scale, and at most `limit` of its full size (used to make the column fit its height).
struct LineStyle {
    QString family;
    QFont::Weight weight;
    double size;
    double minScale;
    bool equalDigits = false;
};

TextPlace placeLine(const QString& text, const LineStyle& style, double available, double limit) {
    QFont full = makeFont(style.family, style.weight, style.size);
    double natural = textWidth(full, text, style.equalDigits);
    double scale = std::min(1.0, limit);
    if (natural > 0 && natural * scale > available)
        scale = available / natural;
    scale = std::max(scale, style.minScale);
    TextPlace place;
    place.font = makeFont(style.family, style.weight, style.size * scale);
    place.equalDigits = style.equalDigits;
    QString line = text;
    double width = textWidth(place.font, line, style.equalDigits);
    if (width > available) {
        line = cutWithEllipsis(text, place.font, std::max(0.0, available));
        width = textWidth(place.font, line, style.equalDigits);
    }
    place.lines = {line};
    place.rect = QRectF(0, 0, std::min(width, available), QFontMetricsF(place.font).height());
    return place;
}

// Breaks `text` into at most `maxLines` lines no wider than `width`, at word boundaries where
// possible; when more would be needed the last line is cut with an ellipsis and `fits` is false.
QStringList wrap(const QString& text, const QFont& font, double width, int maxLines, bool* fits) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    std::vector<std::pair<int, int>> spans;
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        spans.emplace_back(line.textStart(), line.textLength());
    }
    layout.endLayout();
    *fits = int(spans.size()) <= maxLines;
    QStringList lines;
    for (std::size_t i = 0; i < spans.size() && int(i) < maxLines; ++i)
        lines << text.mid(spans[i].first, spans[i].second).trimmed();
    if (!*fits)
        lines.back() = cutWithEllipsis(text.mid(spans[std::size_t(maxLines - 1)].first), font, width);
    return lines;
}

struct MessagePlace {
    TextPlace text;
    QSizeF box;
};

MessagePlace placeMessage(const QString& text, const QString& family, double W, double H, double limit) {
    const double size = 0.09 * H;
    const double minScale = 0.3;
    const double available = W - 2 * 0.04 * W - 2 * 0.03 * W;
    MessagePlace place;
    QStringList lines;
    QFont font;
    // Largest size (in steps of 5 %) at which the text fits on two lines.
    double scale = std::max(minScale, std::min(1.0, limit));
    bool fits = false;
    while (true) {
        font = makeFont(family, QFont::Bold, size * scale);
        lines = wrap(text, font, available, 2, &fits);
        if (fits || scale <= minScale)
            break;
        scale = std::max(minScale, scale - 0.05);
    }
    QFontMetricsF metrics(font);
    double width = 0;
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    width = std::min(width, available);
    double height = metrics.height() * double(lines.size()) + metrics.leading() * double(lines.size() - 1);
    place.text.font = font;
    place.text.lines = lines;
    place.text.rect = QRectF(0, 0, width, height);
    place.box = QSizeF(width + 2 * 0.03 * W, height + 2 * 0.015 * H);
    return place;
}

} // namespace

QString FaceFonts::family(TimeFont font) const {
    switch (font) {
    case TimeFont::standard:
        return system;
    case TimeFont::mono:
        return mono;
    case TimeFont::serif:
        return serif;
    case TimeFont::rounded:
        break;
    }
    return rounded;
}

const FaceFonts& FaceFonts::installed() {
    static const FaceFonts fonts = [] {
        FaceFonts found;
        found.system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
        found.mono = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
        QFont serif(QStringLiteral("serif"));
        serif.setStyleHint(QFont::Serif);
        found.serif = QFontInfo(serif).family();
        const QStringList families = QFontDatabase::families();
        found.rounded = found.system;
        for (const QString& rounded : {QStringLiteral("Comfortaa"), QStringLiteral("Quicksand")}) {
            if (families.contains(rounded)) {
                found.rounded = rounded;
                break;
            }
        }
        return found;
    }();
    return fonts;
}

FaceFonts FaceFonts::single(const QString& family) {
    return FaceFonts{family, family, family, family};
}

double digitCell(const QFont& font) {
    QFontMetricsF metrics(font);
    double widest = 0;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit)
        widest = std::max(widest, metrics.horizontalAdvance(QChar(digit)));
    return widest;
}

double textWidth(const QFont& font, const QString& text, bool equalDigits) {
    QFontMetricsF metrics(font);
    if (!equalDigits)
        return metrics.horizontalAdvance(text);
    double cell = digitCell(font);
    double width = 0;
    for (QChar c : text)
        width += c.isDigit() && c.unicode() < 128 ? cell : metrics.horizontalAdvance(c);
    return width;
}

FaceLayout layoutFace(const FaceModel& model, const QRectF& area, const QSizeF& logoSize,
                      const FaceFonts& fonts) {
    FaceLayout layout;
    layout.area = area;
    if (model.blackout)
        return layout;
    const double W = area.width();
    const double H = area.height();

    // Bottom line: next line on the left, schedule and clock on the right, bottoms aligned.
    const LineStyle bottomSpec{fonts.system, QFont::Medium, 0.045 * H, 0.5};
    double bottomTop = area.bottom();
    if (model.next || model.schedule || model.clock) {
        const double inset = 0.03 * W;
        const double gap = 0.02 * W;
        const double available = W - 2 * inset;
        QFont full = makeFont(fonts.system, QFont::Medium, bottomSpec.size);
        double natural = 0;
        int items = 0;
        if (model.next) {
            natural += textWidth(full, model.next->text, false);
            ++items;
        }
        if (model.schedule) {
            natural += textWidth(full, model.schedule->text, false);
            ++items;
        }
        if (model.clock) {
            natural += textWidth(full, model.clock->text, true);
            ++items;
        }
        double gaps = gap * double(std::max(0, items - 1));
        double scale = natural > 0 ? std::clamp((available - gaps) / natural, 0.5, 1.0) : 1.0;
        double right = area.right() - inset;
        double bottom = area.bottom() - 0.03 * H;
        auto placeRight = [&](const FaceText& item, bool digits, double room) {
            TextPlace place = placeLine(
                item.text, {fonts.system, QFont::Medium, bottomSpec.size, 0.5, digits}, room, scale);
            place.rect.moveBottomRight(QPointF(right, bottom));
            right = place.rect.left() - gap;
            return place;
        };
        double room = available;
        if (model.clock) {
            layout.clock = placeRight(*model.clock, true, room);
            room = right - (area.left() + inset);
        }
        if (model.schedule) {
            layout.schedule = placeRight(*model.schedule, false, std::max(0.0, room));
            room = right - (area.left() + inset);
        }
        if (model.next) {
            TextPlace place = placeLine(model.next->text, {fonts.system, QFont::Medium, bottomSpec.size, 0.5},
                                        std::max(0.0, room), scale);
            place.rect.moveBottomLeft(QPointF(area.left() + inset, bottom));
            layout.next = place;
        }
        for (const auto* place : {&layout.next, &layout.schedule, &layout.clock})
            if (*place)
                bottomTop = std::min(bottomTop, (*place)->rect.top());
    }

    // Logo in the top leading corner, aspect ratio kept, within 0.16 W by 0.12 H.
    if (model.logo && logoSize.width() > 0 && logoSize.height() > 0) {
        QSizeF fitted = logoSize.scaled(QSizeF(0.16 * W, 0.12 * H), Qt::KeepAspectRatio);
        layout.logo = QRectF(area.topLeft() + QPointF(0.03 * H, 0.03 * H), fitted);
    }

    // Main column: centred in the area, kept clear of a band as tall as the bottom line at the top
    // and at the bottom, so it never runs into the bottom line.
    const double band = area.bottom() - bottomTop;
    const double roomHeight = H - 2 * band;
    const double timeRoom = W - 2 * 0.04 * W;
    double limit = 1.0;
    for (int attempt = 0; attempt < 40; ++attempt) {
        layout.title.reset();
        layout.speaker.reset();
        layout.message.reset();
        layout.messageBox.reset();
        std::vector<std::pair<QRectF*, double>> rows; // rectangles stacked top to bottom
        double height = 0;
        auto add = [&](QRectF* rect) {
            if (!rows.empty())
                height += rowGap * H;
            rows.emplace_back(rect, height);
            height += rect->height();
        };
        if (model.title) {
            layout.title =
                placeLine(model.title->text, {fonts.system, QFont::DemiBold, 0.075 * H, 0.4}, W, limit);
            add(&layout.title->rect);
        }
        if (model.speaker) {
            layout.speaker =
                placeLine(model.speaker->text, {fonts.system, QFont::Normal, 0.05 * H, 0.4}, W, limit);
            add(&layout.speaker->rect);
        }
        layout.time = placeLine(
            model.time.text, {fonts.family(model.font), QFont::Bold, 0.42 * H, 0.15, true}, timeRoom, limit);
        add(&layout.time.rect);
        QRectF bar;
        if (model.progress) {
            double barHeight = std::max(0.025 * H, 4.0);
            bar = QRectF(0, 0, 0.8 * W, barHeight);
            layout.barLine = std::max(0.004 * H, 1.0);
            add(&bar);
        }
        QRectF box;
        if (model.message) {
            MessagePlace message = placeMessage(model.message->text, fonts.system, W, H, limit);
            layout.message = message.text;
            box = QRectF(QPointF(0, 0), message.box);
            layout.messageRadius = 0.02 * H;
            add(&box);
        }
        bool last = limit <= 0.15 + 1e-9 || attempt == 39;
        if (height > roomHeight && !last) {
            limit = std::max(0.15, limit * 0.93);
            continue;
        }
        double top = area.top() + (H - height) / 2;
        for (auto& [rect, offset] : rows)
            rect->moveTo(area.left() + (W - rect->width()) / 2, top + offset);
        if (model.progress) {
            layout.bar = bar;
            layout.barFill = QRectF(
                bar.topLeft(), QSizeF(std::clamp(*model.progress, 0.0, 1.0) * bar.width(), bar.height()));
        }
        if (model.message) {
            layout.messageBox = box;
            layout.message->rect.moveCenter(box.center());
        }
        break;
    }
    return layout;
}

namespace {

bool sameTexts(const std::optional<FaceText>& a, const std::optional<FaceText>& b) {
    return a.has_value() == b.has_value() && (!a || a->text == b->text);
}

// Whether two models need the same rectangles: same texts, rows, typeface and logo.
bool sameShape(const FaceModel& a, const FaceModel& b) {
    return a.blackout == b.blackout && a.time.text == b.time.text && a.font == b.font &&
           a.progress.has_value() == b.progress.has_value() && a.logo == b.logo &&
           sameTexts(a.title, b.title) && sameTexts(a.speaker, b.speaker) &&
           sameTexts(a.message, b.message) && sameTexts(a.next, b.next) &&
           sameTexts(a.schedule, b.schedule) && sameTexts(a.clock, b.clock);
}

} // namespace

const FaceLayout& FaceLayoutCache::layout(const FaceModel& model, const QRectF& area, const QSizeF& logoSize,
                                          const FaceFonts& fonts) {
    if (m_model && sameShape(*m_model, model) && m_layout.area == area && m_logoSize == logoSize) {
        if (m_layout.bar && model.progress)
            m_layout.barFill->setWidth(std::clamp(*model.progress, 0.0, 1.0) * m_layout.bar->width());
    } else {
        m_layout = layoutFace(model, area, logoSize, fonts);
        m_logoSize = logoSize;
    }
    m_model = model;
    return m_layout;
}

} // namespace velmora
