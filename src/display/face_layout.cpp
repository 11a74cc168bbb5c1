#include "display/face_layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QTextLayout>
#include <QTextOption>

namespace velmora {

namespace {

constexpr double rowGap = 0.025;

QFont makeFont(const QString& family, QFont::Weight weight, double pixels, bool hinted = true) {
    QFont font(family);
    font.setWeight(weight);
    font.setPixelSize(std::max(1, int(std::lround(pixels))));
    font.setKerning(true);
    if (!hinted)
        font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// The text, shortened at its end until it and an ellipsis fit `width`: the longest such start,
// found by halving (a longer start is never narrower).
QString cutWithEllipsis(QString text, const QFont& font, double width, bool equalDigits = false) {
    const QString ellipsis(QChar(0x2026));
    text = text.trimmed();
    auto start = [&](qsizetype length) {
        if (length > 0 && length < text.size() && text.at(length).isLowSurrogate())
            --length; // never between the halves of a character
        return text.left(length).trimmed() + ellipsis;
    };
    qsizetype fits = 0;              // start(fits) fits, or is the shortest there is
    qsizetype tooLong = text.size(); // start(tooLong) does not fit, or is the whole text
    if (lineRoom(font, start(tooLong), equalDigits) <= width)
        return start(tooLong);
    while (tooLong - fits > 1) {
        const qsizetype middle = (fits + tooLong) / 2;
        if (lineRoom(font, start(middle), equalDigits) <= width)
            fits = middle;
        else
            tooLong = middle;
    }
    return start(fits);
}

// The size a one-line text may take: its full size, smaller when it is too wide, never below the
// smallest scale, and at most `limit` of its full size (used to make the column fit its height).
// A `whole` text (the time) is never cut: when even its smallest scale is too wide it shrinks
// further, since a time cut short tells the speaker nothing. It is drawn unhinted: at its sizes
// hinting changes little but the widths, which it makes jump from one pixel size to the next.
struct LineStyle {
    QString family;
    QFont::Weight weight;
    double size;
    double minScale;
    bool equalDigits = false;
    bool whole = false;
};

// The fit is judged at the whole pixel size the text is drawn at and on the room its ink takes as
// drawn, so a text that fits at some allowed size is never cut: a scale alone can round up to a
// pixel too wide, and glyphs can reach past their advances.
TextPlace placeLine(const QString& text, const LineStyle& style, double available, double limit) {
    available = std::max(0.0, available);
    const bool hinted = !style.whole;
    auto fontOf = [&](int pixels) { return makeFont(style.family, style.weight, pixels, hinted); };
    double natural = lineRoom(fontOf(int(std::lround(style.size))), text, style.equalDigits);
    double scale = std::min(1.0, limit);
    if (natural > 0 && natural * scale > available)
        scale = available / natural;
    scale = std::max(scale, style.minScale);
    int least = std::max(1, int(std::ceil(style.size * style.minScale - 1e-9)));
    int pixels = std::max(least, int(std::lround(style.size * scale)));
    TextPlace place;
    place.font = fontOf(pixels);
    place.equalDigits = style.equalDigits;
    for (double room = lineRoom(place.font, text, style.equalDigits); room > available;
         room = lineRoom(place.font, text, style.equalDigits)) {
        if (pixels <= least) {
            if (!style.whole || least == 1)
                break;
            least = 1;
        }
        // Widths grow almost in step with the size: one step mostly lands on the largest that fits.
        pixels = std::clamp(int(std::floor(pixels * available / room)), least, pixels - 1);
        place.font = fontOf(pixels);
    }
    QString line = text;
    if (lineRoom(place.font, line, style.equalDigits) > available)
        line = cutWithEllipsis(text, place.font, available, style.equalDigits);
    double width = textWidth(place.font, line, style.equalDigits);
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

// `room`: the width the box may take.
MessagePlace placeMessage(const QString& text, const QString& family, double W, double H, double room,
                          double limit) {
    const double size = 0.09 * H;
    const double minScale = 0.3;
    const double available = std::max(1.0, room - 2 * 0.03 * W);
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
        return standard;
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
        // The carried file's family; the desktop's nearest when the file cannot be loaded.
        auto carried = [](const QString& file, const QString& fallback) {
            const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/") + file);
            const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
            return families.isEmpty() ? fallback : families.first();
        };
        FaceFonts found;
        found.system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
        QFont serif(QStringLiteral("serif"));
        serif.setStyleHint(QFont::Serif);
        found.standard = carried(QStringLiteral("DejaVuSans-Bold.ttf"), found.system);
        found.rounded = carried(QStringLiteral("Comfortaa-Bold.ttf"), found.standard);
        found.mono = carried(QStringLiteral("DejaVuSansMono-Bold.ttf"),
                             QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
        found.serif = carried(QStringLiteral("DejaVuSerif-Bold.ttf"), QFontInfo(serif).family());
        return found;
    }();
    return fonts;
}

FaceFonts FaceFonts::single(const QString& family) {
    return FaceFonts{family, family, family, family, family};
}

namespace {

// What a line is measured by: everything in its font that changes its glyphs or their advances,
// and the text.
struct LineKey {
    QStringList families;
    QString styleName;
    int pixelSize;
    double pointSize;
    int weight;
    int style;
    int stretch;
    int hinting;
    bool kerning;
    int strategy;
    int capitalization;
    int spacingType;
    double letterSpacing;
    double wordSpacing;
    QString text;
    int kind; // the digit cell, a line, or a line in equal digit cells

    LineKey(const QFont& font, const QString& line, int lineKind)
        : families(font.families())
        , styleName(font.styleName())
        , pixelSize(font.pixelSize())
        , pointSize(font.pointSizeF())
        , weight(font.weight())
        , style(font.style())
        , stretch(font.stretch())
        , hinting(font.hintingPreference())
        , kerning(font.kerning())
        , strategy(font.styleStrategy())
        , capitalization(font.capitalization())
        , spacingType(font.letterSpacingType())
        , letterSpacing(font.letterSpacing())
        , wordSpacing(font.wordSpacing())
        , text(line)
        , kind(lineKind) {}

    bool operator==(const LineKey& other) const {
        return pixelSize == other.pixelSize && pointSize == other.pointSize && weight == other.weight &&
               style == other.style && stretch == other.stretch && hinting == other.hinting &&
               kerning == other.kerning && strategy == other.strategy &&
               capitalization == other.capitalization && spacingType == other.spacingType &&
               letterSpacing == other.letterSpacing && wordSpacing == other.wordSpacing &&
               kind == other.kind && text == other.text && families == other.families &&
               styleName == other.styleName;
    }
};

size_t qHash(const LineKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.text, key.pixelSize, key.weight, key.hinting, key.kind, key.families);
}

// Shaping a line and reading its glyphs' bounds costs far more than the rest of a layout, and the
// same lines come back in the same fonts every frame and at every size tried while fitting, so
// each thread keeps what it measured (fonts are measured on the thread that uses them).
constexpr qsizetype measuredKept = 4096;

struct MeasuredLine {
    std::vector<GlyphRun> runs;
    double advance = 0;
    double room = 0;
};

double measureDigitCell(const QFont& font, const QFontMetricsF& metrics) {
    thread_local QHash<LineKey, double> cells;
    const LineKey key(font, QString(), 0);
    if (auto found = cells.constFind(key); found != cells.constEnd())
        return *found;
    double widest = 0;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit)
        widest = std::max(widest, metrics.horizontalAdvance(QChar(digit)));
    if (cells.size() >= measuredKept)
        cells.clear();
    cells.insert(key, widest);
    return widest;
}

MeasuredLine measureLine(const QFont& font, const QString& text, bool equalDigits) {
    QFontMetricsF metrics(font);
    MeasuredLine line;
    double x = 0;
    if (!equalDigits) {
        line.runs.push_back({0, text});
        x = metrics.horizontalAdvance(text);
    } else {
        // Each digit sits in the middle of a cell as wide as the widest digit, so the text keeps its
        // width while the digits change.
        const double cell = measureDigitCell(font, metrics);
        QString run;
        auto flush = [&] {
            if (run.isEmpty())
                return;
            line.runs.push_back({x, run});
            x += metrics.horizontalAdvance(run);
            run.clear();
        };
        for (QChar c : text) {
            if (c.isDigit() && c.unicode() < 128) {
                flush();
                line.runs.push_back({x + (cell - metrics.horizontalAdvance(c)) / 2, QString(c)});
                x += cell;
            } else {
                run += c;
            }
        }
        flush();
    }
    line.advance = x;
    double reach = 0; // the farthest the ink goes past the line's start or its end
    for (const GlyphRun& run : line.runs) {
        const QRectF ink =
            run.text.size() == 1 ? metrics.boundingRect(run.text.front()) : metrics.boundingRect(run.text);
        if (ink.isEmpty())
            continue;
        reach = std::max({reach, -(run.x + ink.left()), run.x + ink.right() - x});
    }
    line.room = x + 2 * reach;
    return line;
}

const MeasuredLine& measured(const QFont& font, const QString& text, bool equalDigits) {
    thread_local QHash<LineKey, MeasuredLine> lines;
    const LineKey key(font, text, equalDigits ? 2 : 1);
    if (auto found = lines.constFind(key); found != lines.constEnd())
        return *found;
    if (lines.size() >= measuredKept)
        lines.clear();
    return *lines.insert(key, measureLine(font, text, equalDigits));
}

} // namespace

double digitCell(const QFont& font) {
    return measureDigitCell(font, QFontMetricsF(font));
}

std::vector<GlyphRun> lineRuns(const QFont& font, const QString& text, bool equalDigits, double* advance) {
    const MeasuredLine& line = measured(font, text, equalDigits);
    if (advance)
        *advance = line.advance;
    return line.runs;
}

double textWidth(const QFont& font, const QString& text, bool equalDigits) {
    return measured(font, text, equalDigits).advance;
}

double lineRoom(const QFont& font, const QString& text, bool equalDigits) {
    return measured(font, text, equalDigits).room;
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
    // and at the bottom, so it never runs into the bottom line. A row level with the logo is kept to
    // the width between the logo and its mirror image, so it stays centred and clear of the logo;
    // narrowing a row only shortens the column and moves its rows away from the logo, so the rows
    // level with it are found in a few rounds.
    const double band = area.bottom() - bottomTop;
    const double roomHeight = H - 2 * band;
    const double besideLogo = layout.logo ? std::max(0.0, W - 2 * (layout.logo->right() - area.left())) : W;
    enum Row { titleRow, speakerRow, timeRow, barRow, messageRow, rowCount };
    std::array<bool, rowCount> nearLogo{};
    auto room = [&](Row row, double width) { return nearLogo[row] ? std::min(width, besideLogo) : width; };
    for (int round = 0; round <= rowCount; ++round) {
        std::array<const QRectF*, rowCount> placed{};
        double limit = 1.0;
        for (int attempt = 0; attempt < 40; ++attempt) {
            layout.title.reset();
            layout.speaker.reset();
            layout.message.reset();
            layout.messageBox.reset();
            layout.bar.reset();
            layout.barFill.reset();
            placed = {};
            std::vector<std::pair<QRectF*, double>> rows; // rectangles stacked top to bottom
            double height = 0;
            auto add = [&](Row row, QRectF* rect) {
                if (!rows.empty())
                    height += rowGap * H;
                rows.emplace_back(rect, height);
                height += rect->height();
                placed[row] = rect;
            };
            if (model.title) {
                layout.title = placeLine(model.title->text, {fonts.system, QFont::DemiBold, 0.075 * H, 0.4},
                                         room(titleRow, W), limit);
                add(titleRow, &layout.title->rect);
            }
            if (model.speaker) {
                layout.speaker = placeLine(model.speaker->text, {fonts.system, QFont::Normal, 0.05 * H, 0.4},
                                           room(speakerRow, W), limit);
                add(speakerRow, &layout.speaker->rect);
            }
            layout.time = placeLine(model.time.text,
                                    {fonts.family(model.font), QFont::Bold, 0.42 * H, 0.15, true, true},
                                    room(timeRow, W - 2 * 0.04 * W), limit);
            add(timeRow, &layout.time.rect);
            QRectF bar;
            if (model.progress) {
                double barHeight = std::max(0.025 * H, 4.0);
                bar = QRectF(0, 0, room(barRow, 0.8 * W), barHeight);
                layout.barLine = std::max(0.004 * H, 1.0);
                add(barRow, &bar);
            }
            QRectF box;
            if (model.message) {
                MessagePlace message = placeMessage(model.message->text, fonts.system, W, H,
                                                    room(messageRow, W - 2 * 0.04 * W), limit);
                layout.message = message.text;
                box = QRectF(QPointF(0, 0), message.box);
                layout.messageRadius = 0.02 * H;
                add(messageRow, &box);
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
                placed[barRow] = &*layout.bar;
            }
            if (model.message) {
                layout.messageBox = box;
                layout.message->rect.moveCenter(box.center());
                placed[messageRow] = &*layout.messageBox;
            }
            break;
        }
        if (!layout.logo)
            break;
        bool more = false;
        for (int row = 0; row < rowCount; ++row) {
            const QRectF* rect = placed[std::size_t(row)];
            if (rect && !nearLogo[std::size_t(row)] && rect->top() < layout.logo->bottom() &&
                rect->bottom() > layout.logo->top()) {
                nearLogo[std::size_t(row)] = true;
                more = true;
            }
        }
        if (!more)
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
