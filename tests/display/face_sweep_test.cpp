// The big time over the sizes screens really have, every kind of time text and every typeface: it
// is never cut, and its ink, placed as the painter places it, stays within the time's insets.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>

#include "display/face_layout.h"
#include "engine/time_text.h"

namespace velmora {
namespace {

// Every 4 px of width at 16:9 and 4:3 up to 3840, a fixed-seed sample of other shapes from 320×240 to
// 7680×4320, and the screens venues are known to have.
std::vector<QSizeF> screenSizes() {
    std::vector<QSizeF> sizes;
    for (int width = 320; width <= 3840; width += 4) {
        sizes.emplace_back(width, std::round(width * 9.0 / 16.0));
        sizes.emplace_back(width, std::round(width * 3.0 / 4.0));
    }
    std::mt19937 random(20);
    const std::pair<double, double> shapes[] = {{5, 4}, {16, 10}, {21, 9}, {32, 9}, {9, 16}};
    for (auto [across, down] : shapes) {
        const double least = std::max(320.0, 240.0 * across / down);
        const double most = std::min(7680.0, 4320.0 * across / down);
        std::uniform_real_distribution<double> width(least, most);
        for (int i = 0; i < 60; ++i) {
            const double w = std::round(width(random));
            sizes.emplace_back(w, std::round(w * down / across));
        }
    }
    const QSizeF known[] = {{320, 240},   {390, 844},   {1280, 1024}, {1280, 720},  {1366, 768},
                            {1440, 900},  {1600, 1200}, {1680, 1050}, {1920, 1200}, {2560, 1080},
                            {3840, 2160}, {5120, 1440}, {7680, 4320}, {1080, 1920}};
    sizes.insert(sizes.end(), std::begin(known), std::end(known));
    return sizes;
}

// The time of day as ICU writes it for `locale`, in the short and medium styles the clock uses.
QString clockText(const char* locale, bool seconds, int hour) {
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createTimeInstance(
        seconds ? icu::DateFormat::kMedium : icu::DateFormat::kShort, icu::Locale(locale)));
    format->adoptTimeZone(icu::TimeZone::getGMT()->clone());
    icu::UnicodeString text;
    format->format(UDate((hour * 3600 + 58 * 60 + 58) * 1000.0), text);
    std::string out;
    text.toUTF8String(out);
    return QString::fromStdString(out);
}

std::vector<QString> timeTexts() {
    using namespace TimeText;
    std::vector<std::string> texts = {countdown(600),
                                      countdown(1499),
                                      split(0),
                                      split(3599),
                                      split(3600),
                                      split(86399),
                                      split(360000),
                                      countdown(-65),
                                      countdown(-3599),
                                      countdown(-86399),
                                      minutes(1500, true),
                                      "+" + minutes(720, false),
                                      minutes(3900, true),
                                      "+" + minutes(360000, false)};
    std::vector<QString> all;
    for (const std::string& text : texts)
        all.push_back(QString::fromStdString(text));
    for (const char* locale : {"en_US", "de_DE", "ja_JP"})
        for (bool seconds : {false, true})
            for (int hour : {10, 22})
                all.push_back(clockText(locale, seconds, hour));
    return all;
}

// The ink of one run drawn in `font` with its start at (0, 0) on the baseline, from the glyphs'
// outlines. An outline is drawn as the glyph's design scaled to the pixel size, so each glyph's
// outline bounds are read once per typeface, in font units, and scaled; and a run's ink is the same
// wherever it is drawn, so each is read once per font.
// The layout's fonts differ only in these.
struct RunKey {
    QString family;
    int pixelSize;
    int weight;
    int hinting;
    QString text;
    bool operator==(const RunKey&) const = default;
};

size_t qHash(const RunKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.family, key.pixelSize, key.weight, key.hinting, key.text);
}

QRectF runInk(const QFont& font, const QString& text) {
    thread_local QHash<QString, QRectF> designBounds;
    thread_local QHash<RunKey, QRectF> runs;
    const RunKey runKey{font.family(), font.pixelSize(), font.weight(), font.hintingPreference(), text};
    if (auto found = runs.constFind(runKey); found != runs.constEnd())
        return *found;
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6); // one line, however long
    layout.endLayout();
    // The glyph runs' positions are on a baseline at the line's ascent.
    const QPointF origin(-line.x(), -line.ascent());
    QRectF ink;
    for (const QGlyphRun& glyphs : layout.glyphRuns()) {
        QRawFont raw = glyphs.rawFont();
        const double scale = raw.pixelSize() / raw.unitsPerEm();
        const QString face = raw.familyName() + u'|' + raw.styleName() + u'|';
        const QList<quint32> indexes = glyphs.glyphIndexes();
        const QList<QPointF> positions = glyphs.positions();
        for (qsizetype i = 0; i < indexes.size(); ++i) {
            const QString key = face + QString::number(indexes[i]);
            auto found = designBounds.constFind(key);
            if (found == designBounds.constEnd()) {
                QRawFont design = raw;
                design.setPixelSize(raw.unitsPerEm());
                found = designBounds.insert(key, design.pathForGlyph(indexes[i]).boundingRect());
            }
            if (found->isEmpty())
                continue;
            const QRectF glyph(origin + positions[i] + found->topLeft() * scale, found->size() * scale);
            ink = ink.isNull() ? glyph : ink.united(glyph);
        }
    }
    runs.insert(runKey, ink);
    return ink;
}

// The ink of a line placed as the painter draws it.
QRectF inkOf(const TextPlace& place) {
    QFontMetricsF metrics(place.font);
    double width = 0;
    const std::vector<GlyphRun> runs = lineRuns(place.font, place.lines.front(), place.equalDigits, &width);
    const double x = place.rect.center().x() - width / 2;
    const double baseline = place.rect.top() + metrics.ascent();
    QRectF ink;
    for (const GlyphRun& run : runs) {
        const QRectF glyphs = runInk(place.font, run.text).translated(x + run.x, baseline);
        if (!glyphs.isNull())
            ink = ink.isNull() ? glyphs : ink.united(glyphs);
    }
    return ink;
}

// The ink from the outlines of the text as the painter draws it: slower, the reference the scaled
// bounds above are checked against on a sample of the layouts.
QRectF paintedInkOf(const TextPlace& place) {
    QFontMetricsF metrics(place.font);
    double width = 0;
    const std::vector<GlyphRun> runs = lineRuns(place.font, place.lines.front(), place.equalDigits, &width);
    const double x = place.rect.center().x() - width / 2;
    const double baseline = place.rect.top() + metrics.ascent();
    QPainterPath path;
    for (const GlyphRun& run : runs)
        path.addText(QPointF(x + run.x, baseline), place.font, run.text);
    return path.boundingRect();
}

struct Sweep {
    std::size_t checked = 0;
    std::size_t belowSmallest = 0;
    std::vector<std::string> faults;
};

// Lays out every text in each of `typefaces` at every size. Sizes are outside the texts, so the fonts
// of one screen size serve every text, as on a real screen.
Sweep sweep(const std::vector<QSizeF>& sizes, const std::vector<TimeFont>& typefaces,
            const std::vector<QString>& texts, const FaceFonts& fonts) {
    const double slack = 1.0;            // outlines against metrics
    const std::size_t compareEvery = 61; // layouts whose ink is also read from the drawn outlines
    Sweep result;
    for (TimeFont typeface : typefaces) {
        for (const QSizeF& size : sizes) {
            const QRectF area(QPointF(0, 0), size);
            const double W = area.width();
            const double H = area.height();
            const int least = int(std::ceil(0.15 * 0.42 * H - 1e-9));
            for (const QString& text : texts) {
                FaceModel model;
                model.time.text = text;
                model.font = typeface;
                const FaceLayout layout = layoutFace(model, area, {}, fonts);
                const TextPlace& time = layout.time;
                ++result.checked;
                QString fault;
                if (time.lines != QStringList{text}) {
                    fault = QStringLiteral("shown as \"%1\"").arg(time.lines.join(u'|'));
                } else if (const QRectF ink = inkOf(time);
                           ink.left() < 0.04 * W - slack || ink.right() > 0.96 * W + slack) {
                    fault = QStringLiteral("ink from %1 to %2").arg(ink.left()).arg(ink.right());
                } else if (const QRectF painted =
                               result.checked % compareEvery == 0 ? paintedInkOf(time) : ink;
                           std::abs(painted.left() - ink.left()) > 0.05 ||
                           std::abs(painted.right() - ink.right()) > 0.05) {
                    fault = QStringLiteral("ink measured from %1 to %2, drawn from %3 to %4")
                                .arg(ink.left())
                                .arg(ink.right())
                                .arg(painted.left())
                                .arg(painted.right());
                } else if (time.rect.top() < 0 || time.rect.bottom() > H) {
                    fault = QStringLiteral("outside the face");
                } else if (time.font.pixelSize() < least) {
                    // Only a time too wide even at its smallest scale goes below it.
                    ++result.belowSmallest;
                    QFont smallest = time.font;
                    smallest.setPixelSize(least);
                    if (lineRoom(smallest, text, true) <= 0.92 * W)
                        fault = QStringLiteral("%1 px, below the smallest size, which fits")
                                    .arg(time.font.pixelSize());
                }
                if (!fault.isEmpty())
                    result.faults.push_back(
                        "\"" + text.toStdString() + "\" in " + time.font.family().toStdString() + " at " +
                        std::to_string(int(W)) + "x" + std::to_string(int(H)) + ": " + fault.toStdString());
            }
        }
    }
    return result;
}

TEST(FaceLayoutSweep, TheTimeIsNeverCutAndItsInkStaysWithinItsInsets) {
    const auto started = std::chrono::steady_clock::now();
    const std::vector<QSizeF> sizes = screenSizes();
    const std::vector<QString> texts = timeTexts();
    // The en_US clock carries ICU's narrow no-break space before AM and PM.
    ASSERT_TRUE(
        std::any_of(texts.begin(), texts.end(), [](const QString& t) { return t.contains(QChar(0x202F)); }));
    FaceFonts fonts = FaceFonts::installed();
    fonts.system = fonts.standard;

    // Two threads, each with two of the typefaces: a thread keeps its own fonts, so neither builds
    // the other's (fonts may be measured on any thread).
    const std::vector<std::vector<TimeFont>> shares = {{TimeFont::rounded, TimeFont::mono},
                                                       {TimeFont::standard, TimeFont::serif}};
    std::vector<Sweep> parts(shares.size());
    std::vector<std::thread> threads;
    for (std::size_t w = 0; w < shares.size(); ++w)
        threads.emplace_back([&, w] { parts[w] = sweep(sizes, shares[w], texts, fonts); });
    for (std::thread& thread : threads)
        thread.join();
    Sweep all;
    for (const Sweep& part : parts) {
        all.checked += part.checked;
        all.belowSmallest += part.belowSmallest;
        all.faults.insert(all.faults.end(), part.faults.begin(), part.faults.end());
    }
    for (std::size_t i = 0; i < all.faults.size() && i < 20; ++i)
        ADD_FAILURE() << all.faults[i];
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf(
        "Checked %zu layouts (%zu sizes x %zu texts x 4 typefaces) in %.1f s; %zu faulty; %zu too wide at "
        "the smallest scale (narrow upright screens) shrank further.\n",
        all.checked, sizes.size(), texts.size(), seconds, all.faults.size(), all.belowSmallest);
    EXPECT_EQ(all.faults.size(), 0u);
}

} // namespace
} // namespace velmora
