#include "display/face_view.h"

#include <QPainter>
#include <QPainterPath>

#include "display/face_painter.h"
#include "store/store.h"

namespace velmora {

namespace {
constexpr int frameMilliseconds = 100;
constexpr double previewRadius = 10;
} // namespace

FaceView::FaceView(Store& store, Shape shape, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_shape(shape) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (shape == Shape::preview) {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    m_redraw.setInterval(frameMilliseconds);
    m_redraw.setTimerType(Qt::PreciseTimer);
    connect(&m_redraw, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    connect(&store, &Store::stateChanged, this, qOverload<>(&QWidget::update));
    connect(&store, &Store::lookChanged, this, qOverload<>(&QWidget::update));
    connect(&store, &Store::logoImageChanged, this, &FaceView::readLogo);
    readLogo();
}

void FaceView::readLogo() {
    // Bytes that do not decode as a picture show no logo.
    QByteArray bytes = m_store.logoImage();
    m_logo = bytes.isEmpty() ? QImage() : QImage::fromData(bytes);
    update();
}

bool FaceView::hasHeightForWidth() const {
    return m_shape == Shape::preview;
}

int FaceView::heightForWidth(int width) const {
    return m_shape == Shape::preview ? width * 9 / 16 : QWidget::heightForWidth(width);
}

QSize FaceView::sizeHint() const {
    return m_shape == Shape::preview ? QSize(400, 225) : QSize(960, 540);
}

void FaceView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QRectF area = rect();
    if (m_shape == Shape::preview) {
        // The largest 16:9 frame that fits, centred, with rounded corners.
        QSizeF frame = QSizeF(16, 9).scaled(area.size(), Qt::KeepAspectRatio);
        QRectF framed(QPointF(0, 0), frame);
        framed.moveCenter(area.center());
        painter.fillRect(area, palette().window());
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(framed, previewRadius, previewRadius);
        painter.setClipPath(clip);
        area = framed;
    }
    paintFace(painter, area, m_store.state(), m_store.look(), m_logo, m_store.now());
}

void FaceView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_redraw.start();
}

void FaceView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_redraw.stop();
}

} // namespace velmora
