#pragma once
// Draws the speaker's face with a QPainter: background, main column, bottom line and logo, back to
// front. The display window, the operator's preview and the tests all draw through here; the
// caller passes the instant, so a frame never reads a clock.

#include <QImage>
#include <QRectF>

#include "display/face_layout.h"
#include "display/face_model.h"

class QPainter;

namespace velmora {

void paintFace(QPainter& painter, const FaceModel& model, const FaceLayout& layout, const QImage& logo);

// Model, layout and drawing in one call.
void paintFace(QPainter& painter, const QRectF& area, const TimerState& state, const Look& look,
               const QImage& logo, double now, const FaceFonts& fonts = FaceFonts::installed());

} // namespace velmora
