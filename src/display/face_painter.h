#pragma once
// Draws the speaker's face with a QPainter: background, main column, bottom line and logo, back to
// front. The display window, the operator's preview and the tests all draw through here; the
// caller passes the instant, so a frame never reads a clock.

#include <QImage>
#include <QRectF>
#include <QRegion>

#include "display/face_layout.h"
#include "display/face_model.h"

class QPainter;

namespace velmora {

// With a non-empty `damage`, only the parts that reach into it are drawn and nothing outside it is
// touched; inside it the pixels are those of a full paint.
void paintFace(QPainter& painter, const FaceModel& model, const FaceLayout& layout, const QImage& logo,
               const QRegion& damage = {});

// Where two frames can differ: the old and the new place of every part whose text, colour, place or
// opacity changed. Painting the new frame over the old one inside this region gives the new frame.
QRegion faceDamage(const FaceModel& before, const FaceLayout& beforeLayout, const FaceModel& after,
                   const FaceLayout& afterLayout);

// Model, layout and drawing in one call.
void paintFace(QPainter& painter, const QRectF& area, const TimerState& state, const Look& look,
               const QImage& logo, double now, const FaceFonts& fonts = FaceFonts::installed());

} // namespace velmora
