/*
 * Checks where the parts of the face land, by laying out models made from timer states and
 * measuring the rectangles. States go through faceModel and then layoutFace with an area, a logo
 * size and the bundled fonts; the helpers sort the results into a centred column of rows and a
 * bottom line. Expected sizes are mostly written as fractions of the face's width or height, so
 * the same checks hold on small and large faces. The last test compares a cache kept across calls
 * with a fresh layout of the same model.
 */
#include "display/face_layout.h"

#include <vector>

#include <gtest/gtest.h>

#include "face_support.h"

namespace velmora {
namespace {

using test::bundledFonts;
using test::countdown;
using test::instant;
using test::line;

const QChar ellipsis(0x2026);

// Everything at once: the longest title, a long speaker, the longest message, a bar, the bottom
// line with next line, schedule and clock, and a logo.
TimerState crowded() {
    // 600 s long with 100 left, so the bar is 500/600 full.
    TimerState state = countdown(600, 100);
    state.title = std::string(120, 'T');
    state.speaker = "Professor Dr. Anastasia Konstantinopoulou-Wetherby, Institute of Advanced Studies";
    std::string message;
    // Eleven rounds of 19 characters give 209, which the cut below trims to exactly 200.
    while (message.size() < 200)
        message += "Please wrap up now ";
    state.message = message.substr(0, 200);
    Segment done = line("Welcome", 300);
    done.actual = 400;
    state.segments = {
        done, line("Opening", 300),
        line("A rather long keynote title for the bottom line", 900, "Someone with a long name")};
    state.index = 1;
    state.showClock = true;
    return state;
}

// Collects the bottom line's parts from left to right and leaves out absent ones, so the size of
// the result tells whether all three are there.
std::vector<QRectF> bottomRects(const FaceLayout& layout) {
    std::vector<QRectF> rects;
    for (const auto* place : {&layout.next, &layout.schedule, &layout.clock})
        if (*place)
            rects.push_back((*place)->rect);
    return rects;
}

// Lists the rows from top to bottom; the gap check compares neighbours, so the order here must
// follow the layout. The message counts with its whole box, not just its text. The time has no
// test because it is not optional.
std::vector<QRectF> columnRects(const FaceLayout& layout) {
    std::vector<QRectF> rects;
    if (layout.title)
        rects.push_back(layout.title->rect);
    if (layout.speaker)
        rects.push_back(layout.speaker->rect);
    rects.push_back(layout.time.rect);
    if (layout.bar)
        rects.push_back(*layout.bar);
    if (layout.messageBox)
        rects.push_back(*layout.messageBox);
    return rects;
}

bool inside(const QRectF& outer, const QRectF& inner) {
    const double slack = 0.5;
    return inner.left() >= outer.left() - slack && inner.top() >= outer.top() - slack &&
           inner.right() <= outer.right() + slack && inner.bottom() <= outer.bottom() + slack;
}

bool overlap(const QRectF& a, const QRectF& b) {
    // Shrinks the first rectangle by half a pixel on each side, so parts that merely touch do not
    // count as overlapping.
    return a.adjusted(0.5, 0.5, -0.5, -0.5).intersects(b);
}

TEST(FaceLayout, EveryPartFitsItsPlaceAtEverySize) {
    // All three sizes are 16:9; the logos are very wide, very tall and square, so both the width
    // and the height limit of the logo's room come into play.
    const QSizeF sizes[] = {{480, 270}, {1920, 1080}, {3840, 2160}};
    const QSizeF logos[] = {{1000, 100}, {100, 1000}, {400, 400}};
    for (QSizeF size : sizes) {
        for (QSizeF logo : logos) {
            SCOPED_TRACE(QStringLiteral("%1x%2 logo %3x%4")
                             .arg(size.width())
                             .arg(size.height())
                             .arg(logo.width())
                             .arg(logo.height())
                             .toStdString());
            const double W = size.width();
            const double H = size.height();
            const QRectF area(QPointF(0, 0), size);
            FaceModel model = faceModel(crowded(), Look{}, true, instant);
            FaceLayout layout = layoutFace(model, area, logo, bundledFonts());

            std::vector<QRectF> column = columnRects(layout);
            std::vector<QRectF> bottom = bottomRects(layout);
            // All the rows and bottom parts must be present, otherwise the loops below would check
            // less than they seem to.
            ASSERT_EQ(column.size(), 5u);
            ASSERT_EQ(bottom.size(), 3u);
            for (const QRectF& rect : column)
                EXPECT_TRUE(inside(area, rect));
            for (const QRectF& rect : bottom)
                EXPECT_TRUE(inside(area, rect));
            // Rows stack top to bottom with the row gap and never overlap each other or the bottom line.
            for (std::size_t i = 1; i < column.size(); ++i)
                EXPECT_NEAR(column[i].top() - column[i - 1].bottom(), 0.025 * H, 0.5) << "row " << i;
            for (const QRectF& row : column)
                for (const QRectF& item : bottom)
                    EXPECT_FALSE(overlap(row, item));
            for (std::size_t i = 0; i < bottom.size(); ++i)
                for (std::size_t j = i + 1; j < bottom.size(); ++j)
                    EXPECT_FALSE(overlap(bottom[i], bottom[j]));

            // The bar: 0.8 W, centred, filled to the progress from its leading end.
            ASSERT_TRUE(layout.bar && layout.barFill);
            EXPECT_DOUBLE_EQ(layout.bar->width(), 0.8 * W);
            EXPECT_NEAR(layout.bar->center().x(), W / 2, 0.5);
            // The 4 px floor would apply only below a height of 160; the smallest face here gives
            // 6.75.
            EXPECT_DOUBLE_EQ(layout.bar->height(), std::max(0.025 * H, 4.0));
            EXPECT_DOUBLE_EQ(layout.barFill->left(), layout.bar->left());
            EXPECT_NEAR(layout.barFill->width(), 0.8 * W * (500.0 / 600.0), 0.01);

            // Texts stay within their room; cut texts end in an ellipsis.
            EXPECT_LE(layout.time.rect.width(), 0.92 * W + 0.5);
            EXPECT_LE(layout.title->rect.width(), W + 0.5);
            ASSERT_TRUE(layout.message);
            EXPECT_LE(layout.message->lines.size(), 2);
            EXPECT_LE(layout.messageBox->width(), 0.92 * W + 0.5);
            EXPECT_TRUE(inside(*layout.messageBox, layout.message->rect));
            // A line break takes the place of a space, so joining the lines with one restores the
            // text; a result that still differs must have been cut.
            QString shown = layout.message->lines.join(u' ');
            EXPECT_TRUE(shown == model.message->text.simplified() || shown.endsWith(ellipsis))
                << shown.toStdString();
            // The font shrinks no further than 0.3 of its full size: 7.29 px at height 270, taken
            // as 7 and less 1 for rounding.
            EXPECT_GE(layout.message->font.pixelSize(), int(0.3 * 0.09 * H) - 1);
            EXPECT_GE(layout.title->font.pixelSize(), int(0.4 * 0.075 * H) - 1);

            // The logo: within 0.16 W by 0.12 H, shape kept, 0.03 H from the top leading corner.
            ASSERT_TRUE(layout.logo);
            // At 1920 by 1080 the room is 307.2 by 129.6, so the 1000 by 100 logo is bound by its
            // width and the 100 by 1000 one by its height.
            EXPECT_LE(layout.logo->width(), 0.16 * W + 1e-6);
            EXPECT_LE(layout.logo->height(), 0.12 * H + 1e-6);
            EXPECT_NEAR(layout.logo->width() / layout.logo->height(), logo.width() / logo.height(), 0.01);
            EXPECT_NEAR(layout.logo->left(), 0.03 * H, 1e-6);
            EXPECT_NEAR(layout.logo->top(), 0.03 * H, 1e-6);
        }
    }
}

TEST(FaceLayout, NoRowRunsUnderTheLogo) {
    const QSizeF sizes[] = {{1366, 768}, {1920, 1080}, {1280, 1024}, {390, 844}, {3840, 2160}};
    const QSizeF logos[] = {{600, 200}, {200, 600}, {400, 400}};
    int level = 0; // rows that came level with the logo
    for (bool withMessage : {false, true}) {
        TimerState state = countdown(600, 600);
        state.title = "Quarterly results and the plans for the year ahead";
        state.speaker = "Dr. Ana Okafor";
        if (withMessage)
            state.message = "Five minutes left, then questions from the room";
        const FaceModel model = faceModel(state, Look{}, true, instant);
        for (QSizeF size : sizes) {
            for (QSizeF logo : logos) {
                SCOPED_TRACE(QStringLiteral("%1x%2 logo %3x%4%5")
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(logo.width())
                                 .arg(logo.height())
                                 .arg(withMessage ? QStringLiteral(" with a message") : QString())
                                 .toStdString());
                const double W = size.width();
                FaceLayout layout = layoutFace(model, QRectF(QPointF(0, 0), size), logo, bundledFonts());
                ASSERT_TRUE(layout.logo);
                const QRectF box = *layout.logo;
                for (const QRectF& row : columnRects(layout)) {
                    EXPECT_NEAR(row.center().x(), W / 2, 0.5); // every row stays centred
                    if (row.bottom() <= box.top() || row.top() >= box.bottom())
                        continue;
                    ++level;
                    EXPECT_GE(row.left(), box.right() - 0.5) << "a row runs under the logo";
                    // The limit mirrors the left one because rows stay centred: if the logo ends
                    // at x = 339.6 on a face 1920 wide, a row beside it must end by 1580.4.
                    EXPECT_LE(row.right(), W - box.right() + 0.5);
                }
            }
        }
    }
    // Fails if no row was ever beside the logo, since the checks in the loop would then have
    // proved nothing.
    EXPECT_GT(level, 0);
}

TEST(FaceLayout, TheTimeAloneIsCentredAtFullSize) {
    TimerState state;
    state.mode = TimerMode::up;
    // Up mode without a schedule leaves just the time, so nothing else shifts it from the centre.
    state.showSchedule = false;
    const QRectF area(0, 0, 1920, 1080);
    FaceLayout layout = layoutFace(faceModel(state, Look{}, false, instant), area, {}, bundledFonts());
    EXPECT_FALSE(layout.title || layout.speaker || layout.bar || layout.message || layout.logo);
    EXPECT_NEAR(layout.time.rect.center().x(), 960, 0.5);
    EXPECT_NEAR(layout.time.rect.center().y(), 540, 0.5);
    // 0.42 of 1080 is 453.6, rounded to 454.
    EXPECT_EQ(layout.time.font.pixelSize(), int(std::lround(0.42 * 1080)));
}

TEST(FaceLayout, AMessageThatCannotFitTwoLinesIsCutWithAnEllipsis) {
    TimerState state;
    // Without spaces the text has no word boundary to wrap at, so the break has to fall inside the
    // word.
    state.message = std::string(200, 'W');
    FaceLayout layout =
        layoutFace(faceModel(state, Look{}, false, instant), QRectF(0, 0, 480, 270), {}, bundledFonts());
    ASSERT_TRUE(layout.message);
    ASSERT_EQ(layout.message->lines.size(), 2);
    EXPECT_TRUE(layout.message->lines[1].endsWith(ellipsis));
    // The cut comes with the font at its smallest: 7.29 px, rounded to 7.
    EXPECT_EQ(layout.message->font.pixelSize(), int(std::lround(0.3 * 0.09 * 270)));
}

TEST(FaceLayout, AShortMessageKeepsItsFullSizeOnOneLine) {
    TimerState state;
    state.message = "Wrap up";
    FaceLayout layout =
        layoutFace(faceModel(state, Look{}, false, instant), QRectF(0, 0, 1920, 1080), {}, bundledFonts());
    ASSERT_TRUE(layout.message);
    EXPECT_EQ(layout.message->lines, QStringList{QStringLiteral("Wrap up")});
    EXPECT_EQ(layout.message->font.pixelSize(), int(std::lround(0.09 * 1080)));
    // Inner inset 0.03 W beside and 0.015 H above and below the text.
    EXPECT_NEAR(layout.messageBox->width() - layout.message->rect.width(), 2 * 0.03 * 1920, 0.5);
    EXPECT_NEAR(layout.messageBox->height() - layout.message->rect.height(), 2 * 0.015 * 1080, 0.5);
}

TEST(FaceLayout, DigitsOfTheTimeHaveEqualWidths) {
    QFont font(QStringLiteral("Comfortaa"));
    font.setBold(true);
    font.setPixelSize(400);
    // The rounded family's own digits differ in width; the face puts each in an equal cell.
    EXPECT_NE(textWidth(font, QStringLiteral("1:11"), false), textWidth(font, QStringLiteral("0:00"), false));
    EXPECT_DOUBLE_EQ(textWidth(font, QStringLiteral("1:11"), true),
                     textWidth(font, QStringLiteral("0:00"), true));

    auto timeWidth = [](double left) {
        FaceModel model = faceModel(countdown(600, left), Look{}, false, instant);
        return layoutFace(model, QRectF(0, 0, 1920, 1080), {}, bundledFonts()).time.rect.width();
    };
    EXPECT_DOUBLE_EQ(timeWidth(71), timeWidth(540)); // 1:11 and 9:00
}

TEST(FaceLayout, ALongBottomLineShrinksThenCutsTheNextLine) {
    TimerState state = crowded();
    // The list copies the two old segments before the assignment replaces the vector they come
    // from.
    state.segments = {state.segments[0], state.segments[1],
                      line(std::string(120, 'N'), 60, std::string(60, 'S'))};
    const QRectF area(0, 0, 480, 270);
    FaceLayout layout = layoutFace(faceModel(state, Look{}, false, instant), area, {}, bundledFonts());
    ASSERT_TRUE(layout.next && layout.schedule && layout.clock);
    EXPECT_TRUE(layout.next->lines[0].endsWith(ellipsis));
    // Half of the full size is the floor: 6.075 px, taken as 6.
    EXPECT_GE(layout.next->font.pixelSize(), int(0.5 * 0.045 * 270));
    EXPECT_GE(layout.schedule->rect.left() - layout.next->rect.right(), 0.02 * 480 - 0.5);
    // Insets at the sides come from the width (14.4 px here) and at the bottom from the height
    // (8.1 px).
    EXPECT_NEAR(layout.clock->rect.right(), 480 - 0.03 * 480, 0.5);
    EXPECT_NEAR(layout.clock->rect.bottom(), 270 - 0.03 * 270, 0.5);
    EXPECT_NEAR(layout.next->rect.left(), 0.03 * 480, 0.5);
}

} // namespace
} // namespace velmora

namespace velmora {
namespace {

TEST(FaceLayoutCache, ReusesTheLayoutOnlyWhileTheTextsStayTheSame) {
    const QRectF area(0, 0, 1920, 1080);
    FaceLayoutCache cache;
    // Asks the one shared cache and a fresh layout for the same model and wants equal results, so
    // a stale part left over from an earlier call shows up.
    auto compare = [&](double left, const char* message) {
        TimerState state = test::countdown(600, left);
        state.message = message;
        FaceModel model = faceModel(state, Look{}, false, test::instant);
        FaceLayout fresh = layoutFace(model, area, {}, test::bundledFonts());
        const FaceLayout& cached = cache.layout(model, area, {}, test::bundledFonts());
        EXPECT_EQ(cached.time.lines, fresh.time.lines);
        EXPECT_EQ(cached.time.rect, fresh.time.rect);
        EXPECT_EQ(cached.message->lines, fresh.message->lines);
        EXPECT_EQ(cached.messageBox, fresh.messageBox);
        EXPECT_EQ(cached.barFill, fresh.barFill);
    };
    compare(300, "Wrap up");
    // Progress goes from 300/600 to 300.5/600, so the fill grows from 768 to 769.28 px although
    // the texts stay; a cache that returned its old layout untouched would fail on barFill.
    compare(299.5, "Wrap up"); // same texts, other progress
    compare(298, "Wrap up");   // another time text
    compare(298, "Please wrap up now, the next speaker is waiting behind the stage");
    TimerState blackout;
    // The cache was last used for a face with a bar; a blackout must not be answered with that
    // layout.
    blackout.blackout = true;
    EXPECT_FALSE(
        cache.layout(faceModel(blackout, Look{}, false, test::instant), area, {}, test::bundledFonts()).bar);
}

} // namespace
} // namespace velmora
