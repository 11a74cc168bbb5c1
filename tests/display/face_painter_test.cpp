#include "display/face_painter.h"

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
    image.fill(Qt::magenta);
    QPainter painter(&image);
    paintFace(painter, QRectF(QPointF(0, 0), QSizeF(faceSize)), state, look, logo, now, bundledFonts());
    return image;
}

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
        QPoint leftEnd(int(layout.bar->left() + layout.bar->height()), int(layout.bar->center().y()));
        EXPECT_EQ(hexOf(QColor(image.pixel(leftEnd))), colour);
        EXPECT_EQ(hexOf(QColor(image.pixel(2, 2))), "102030");
        // The unfilled end of a bar that is not full shows the background inside the outline.
        QPoint rightEnd(int(layout.bar->right() - layout.bar->height()), int(layout.bar->center().y()));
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

} // namespace
} // namespace velmora
