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
#include <QPainterPath>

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

// The ink of a line placed as the painter draws it, from the glyphs' outlines.
QRectF inkOf(const TextPlace& place) {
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

// Lays out every text in every typeface at every `step`th size from `first`. Sizes are outside the
// texts, so the fonts of one screen size serve every text, as on a real screen.
Sweep sweep(const std::vector<QSizeF>& sizes, std::size_t first, std::size_t step,
            const std::vector<QString>& texts, const FaceFonts& fonts) {
    const TimeFont typefaces[] = {TimeFont::rounded, TimeFont::standard, TimeFont::mono, TimeFont::serif};
    const double slack = 1.0; // outlines against metrics
    Sweep result;
    for (TimeFont typeface : typefaces) {
        for (std::size_t i = first; i < sizes.size(); i += step) {
            const QRectF area(QPointF(0, 0), sizes[i]);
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

    // Two threads, one for each half of the sizes (fonts may be measured on any thread).
    constexpr std::size_t workers = 2;
    std::vector<Sweep> parts(workers);
    std::vector<std::thread> threads;
    for (std::size_t w = 0; w < workers; ++w)
        threads.emplace_back([&, w] { parts[w] = sweep(sizes, w, workers, texts, fonts); });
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
