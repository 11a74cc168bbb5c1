/*
 * Checks the painted pixels of the face, in two ways. The first tests paint a state into a small
 * image and mostly lay the same state out apart, which tells them which pixels to probe for a
 * colour. The later ones check partial repaints: faceDamage compares two frames, each a model with
 * its layout, and gives the region to paint again. Painting the new frame over the old one inside
 * that region must match a full paint, pixel for pixel, and the region must stay small where
 * little changed.
 */
#include "display/face_painter.h"

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "display/colour.h"
#include "face_support.h"

namespace velmora {
namespace {

using test::bundledFonts;
using test::countdown;
using test::instant;

constexpr QSize faceSize(480, 270);

QImage paint(const TimerState& state, const Look& look, const QImage& logo = {}, double now = instant) {
    QImage image(faceSize, QImage::Format_RGB32);
    // Magenta is none of the expected colours, so a probed spot that the painter leaves out cannot
    // pass for background.
    image.fill(Qt::magenta);
    QPainter painter(&image);
    paintFace(painter, QRectF(QPointF(0, 0), QSizeF(faceSize)), state, look, logo, now, bundledFonts());
    return image;
}

// Must stay in step with paint(): same area, fonts and logo size, or the probes miss their parts.
// It lays out at instant whatever the time of the painting, which fits as long as that time
// changes only the flash.
FaceLayout layoutOf(const TimerState& state, const Look& look, const QImage& logo = {}) {
    return layoutFace(faceModel(state, look, !logo.isNull(), instant),
                      QRectF(QPointF(0, 0), QSizeF(faceSize)), logo.isNull() ? QSizeF() : QSizeF(logo.size()),
                      bundledFonts());
}

QImage whiteLogo() {
    QImage logo(200, 100, QImage::Format_RGB32);
    logo.fill(Qt::white);
    return logo;
}

TEST(FacePainter, BlackoutIsBlackEverywhere) {
    TimerState state = countdown(600, 20);
    state.blackout = true;
    state.title = "Keynote";
    state.message = "Wrap up";
    state.showClock = true;
    Look look;
    look.backHex = "3050A0";
    QImage image = paint(state, look, whiteLogo());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(image.pixel(x, y), qRgb(0, 0, 0)) << x << "," << y;
}

TEST(FacePainter, TheBarStartsInThePhaseColourOnTheBackground) {
    Look look;
    look.backHex = "102030";
    const std::pair<double, const char*> cases[] = {{300, "FFFFFF"}, {100, "FFC400"}, {20, "FF5A36"}};
    for (auto [left, colour] : cases) {
        SCOPED_TRACE(colour);
        TimerState state = countdown(600, left);
        QImage image = paint(state, look);
        FaceLayout layout = layoutOf(state, look);
        ASSERT_TRUE(layout.bar);
        // One bar height in from the left end, past the outline: the bar starts at 48 and is 6.75
        // high, so x is 54, well inside a fill of at least 192 px.
        QPoint leftEnd(int(layout.bar->left() + layout.bar->height()), int(layout.bar->center().y()));
        EXPECT_EQ(hexOf(QColor(image.pixel(leftEnd))), colour);
        EXPECT_EQ(hexOf(QColor(image.pixel(2, 2))), "102030");
        // The unfilled end of a bar that is not full shows the background inside the outline.
        QPoint rightEnd(int(layout.bar->right() - layout.bar->height()), int(layout.bar->center().y()));
        // x is 425 here; with 20 s left the fill ends at 48 + 384 * 580/600 = 419.2, so the probe
        // is still beyond it.
        EXPECT_EQ(hexOf(QColor(image.pixel(rightEnd))), "102030");
    }
}

TEST(FacePainter, TheMessageBoxTakesTheMessageColour) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "FFFFFF"}, {"red", "E5322D"}, {"blue", "2A6FDB"}};
    for (auto [name, colour] : cases) {
        SCOPED_TRACE(colour);
        TimerState state;
        state.message = "Wrap up";
        state.msgColor = name;
        QImage image = paint(state, Look{});
        FaceLayout layout = layoutOf(state, Look{});
        ASSERT_TRUE(layout.messageBox);
        // Inside the box, beside the text.
        QPoint probe(int(layout.messageBox->left() + 0.015 * 480), int(layout.messageBox->center().y()));
        // The probe is 7.2 px in from the edge, half of the 14.4 px inset beside the text.
        EXPECT_EQ(hexOf(QColor(image.pixel(probe))), colour);
    }
}

TEST(FacePainter, AFlashingMessageIsDimInTheEvenHalfSecond) {
    TimerState state;
    state.message = "Wrap up";
    state.flash = true;
    FaceLayout layout = layoutOf(state, Look{});
    QPoint probe(int(layout.messageBox->left() + 0.015 * 480), int(layout.messageBox->center().y()));
    QColor dim(paint(state, Look{}, {}, instant + 0.25).pixel(probe));
    QColor full(paint(state, Look{}, {}, instant + 0.75).pixel(probe));
    EXPECT_EQ(hexOf(full), "FFFFFF");
    // 0.15 of white over the default black background gives 38.25; the tolerance covers rounding
    // in the blending.
    EXPECT_NEAR(dim.red(), 0.15 * 255, 2);
}

TEST(FacePainter, TheLogoSitsInTheTopLeadingCorner) {
    TimerState state;
    QImage image = paint(state, Look{}, whiteLogo());
    FaceLayout layout = layoutOf(state, Look{}, whiteLogo());
    ASSERT_TRUE(layout.logo);
    EXPECT_EQ(QColor(image.pixel(layout.logo->center().toPoint())), QColor(Qt::white));
    EXPECT_EQ(QColor(image.pixel(int(layout.logo->right()) + 3, int(layout.logo->center().y()))),
              QColor(Qt::black));
}

// A frame painted over the previous one only where `faceDamage` says must equal a full paint of the
// new frame: a region too small leaves stale pixels, a clip too tight cuts the new ones.
struct FrameStep {
    const char* name;
    TimerState before;
    double beforeAt;
    TimerState after;
    double afterAt;
    bool partial; // the repaint should cover less than half the face
};

void PrintTo(const FrameStep& step, std::ostream* out) {
    *out << step.name;
}

TimerState dressed(TimerState state) {
    state.title = "Keynote";
    state.speaker = "Ana Lima";
    state.message = "Please wrap up";
    state.flash = true;
    state.showClock = true;
    state.showNext = true;
    state.segments = {test::line("Keynote", 600, "Ana Lima"), test::line("Panel", 900, "Bo Chen")};
    state.index = 0;
    return state;
}

std::vector<FrameStep> frameSteps() {
    TimerState running = dressed(countdown(600, 300));
    TimerState full = dressed(countdown(600, 600));
    // Two seconds on, 119 are left, so the step crosses the warning limit at 120.
    TimerState nearWarning = dressed(countdown(600, 121));
    TimerState quiet = running;
    quiet.message.clear();
    TimerState other = running;
    other.message = "Five minutes";
    TimerState dark = running;
    dark.blackout = true;
    TimerState longer = running;
    longer.duration = 3600;
    longer.startedAt = instant - 60;
    // TheBarMoves goes from .1 to .3, within one half of the flash, and moves the end of the fill
    // by 768 * 0.2 / 600 = 0.256 px, so even a change smaller than a pixel has to be in the
    // damage. TheMessageChanges runs at .75, where the message is at full opacity and leftovers of
    // the old text would stand out.
    return {
        {"FlashTurnsFull", running, instant + 0.25, running, instant + 0.75, true},
        {"FlashTurnsDim", running, instant + 0.75, running, instant + 1.25, true},
        {"TheSecondTicks", running, instant, running, instant + 1, true},
        {"TheTimeGetsNarrower", full, instant - 0.5, full, instant + 0.5, false},
        {"ThePhaseChangesColour", nearWarning, instant, nearWarning, instant + 2, false},
        {"TheClockTurnsAMinute", running, instant + 59, running, instant + 61, false},
        {"TheMessageGoes", running, instant, quiet, instant, false},
        {"TheMessageChanges", running, instant + 0.75, other, instant + 0.75, false},
        {"TheBarMoves", running, instant + 0.1, running, instant + 0.3, true},
        {"TheDurationChanges", running, instant, longer, instant, false},
        {"Blackout", running, instant, dark, instant, false},
        {"BackFromBlackout", dark, instant, running, instant, false},
    };
}

class FaceRepaint : public ::testing::TestWithParam<FrameStep> {};

TEST_P(FaceRepaint, PaintingTheDamageGivesTheFullFrame) {
    const FrameStep& step = GetParam();
    const QRectF area(0, 0, 960, 540);
    const QImage logo = whiteLogo();
    auto frame = [&](const TimerState& state, double at) {
        FaceModel model = faceModel(state, Look{}, true, at);
        return std::pair(model, layoutFace(model, area, QSizeF(logo.size()), bundledFonts()));
    };
    auto [beforeModel, beforeLayout] = frame(step.before, step.beforeAt);
    auto [afterModel, afterLayout] = frame(step.after, step.afterAt);

    QImage shown(area.size().toSize(), QImage::Format_RGB32);
    QImage expected = shown;
    {
        // The braces end each painter before the image is read or painted again; an image takes
        // only one active QPainter at a time.
        QPainter painter(&shown);
        paintFace(painter, beforeModel, beforeLayout, logo);
    }
    {
        QPainter painter(&expected);
        paintFace(painter, afterModel, afterLayout, logo);
    }
    ASSERT_NE(shown, expected) << "the step changes nothing to see";

    QRegion damage = faceDamage(beforeModel, beforeLayout, afterModel, afterLayout);
    ASSERT_FALSE(damage.isEmpty());
    {
        // shown still holds the old frame, so whatever the region leaves out stays old and is
        // found below.
        QPainter painter(&shown);
        paintFace(painter, afterModel, afterLayout, logo, damage);
    }
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            ASSERT_EQ(shown.pixel(x, y), expected.pixel(x, y)) << x << "," << y;

    // The rectangles of a QRegion do not overlap, so their areas add up without counting a pixel
    // twice. Half the face is 259200 pixels.
    qint64 damaged = 0;
    for (const QRect& rect : damage)
        damaged += qint64(rect.width()) * rect.height();
    if (step.partial) {
        EXPECT_LT(damaged, 960 * 540 / 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, FaceRepaint, ::testing::ValuesIn(frameSteps()),
                         [](const ::testing::TestParamInfo<FrameStep>& step) {
                             return std::string(step.param.name);
                         });

TEST(FaceRepaint, AnUnchangedFrameHasNoDamage) {
    TimerState state = dressed(countdown(600, 300));
    FaceModel model = faceModel(state, Look{}, false, instant);
    FaceLayout layout = layoutFace(model, QRectF(0, 0, 960, 540), QSizeF(), bundledFonts());
    EXPECT_TRUE(faceDamage(model, layout, model, layout).isEmpty());
}

TEST(FaceRepaint, OnlyTheMessageIsRepaintedWhenTheFlashToggles) {
    TimerState state = dressed(countdown(600, 300));
    FaceModel dim = faceModel(state, Look{}, false, instant + 0.25);
    // Only the opacity differs, so the time and bar stay as they were and damage outside the
    // message would come from faceDamage itself.
    FaceModel full = dim;
    full.messageOpacity = 1;
    ASSERT_NE(dim.messageOpacity, 1);
    FaceLayout layout = layoutFace(dim, QRectF(0, 0, 960, 540), QSizeF(), bundledFonts());
    ASSERT_TRUE(layout.messageBox && layout.message && layout.bar);
    QRect damage = faceDamage(dim, layout, full, layout).boundingRect();
    // Damage may reach past the box by a share of the font size: 16.7 px for a 49 px font.
    double margin = 0.3 * layout.message->font.pixelSize() + 2;
    EXPECT_TRUE(layout.messageBox->adjusted(-margin, -margin, margin, margin).contains(damage));
    // toAlignedRect rounds outwards, so even a pixel that the time only partly covers must stay
    // out of the damage.
    EXPECT_FALSE(damage.intersects(layout.time.rect.toAlignedRect()));
    EXPECT_FALSE(damage.intersects(layout.bar->toAlignedRect()));
}

} // namespace
} // namespace velmora
