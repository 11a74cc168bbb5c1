/*
 * Keeps the last shown model and layout of the Store's face and repaints what changed. Timer ticks
 * and Store signals lead to a refresh, which builds a new model, compares it with the kept one and
 * passes only the damaged region to update; the paint event then draws the kept model, not a newer
 * one. An empty m_model means that nothing shown can be relied on, and the next refresh or paint
 * starts afresh.
 */
#include "display/face_view.h"

#include <QPaintEvent>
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
    // Qt no longer clears the background before a paint, so paintEvent has to cover every pixel it
    // is asked for.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (shape == Shape::preview) {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    m_redraw.setInterval(frameMilliseconds);
    m_redraw.setTimerType(Qt::PreciseTimer);
    connect(&m_redraw, &QTimer::timeout, this, &FaceView::refresh);
    connect(&store, &Store::stateChanged, this, &FaceView::refresh);
    connect(&store, &Store::lookChanged, this, &FaceView::refresh);
    connect(&store, &Store::logoImageChanged, this, &FaceView::readLogo);
    readLogo();
}

void FaceView::readLogo() {
    // Decoded by the Store, off the main thread; bytes that do not decode as a picture show no logo.
    m_logo = m_store.logoPicture();
    // faceDamage does not see a change of picture at the same size, so dropping the model and
    // updating the whole widget is what brings the new logo up.
    m_model.reset();
    update();
}

void FaceView::refresh() {
    FaceModel model = faceModel(m_store.state(), m_store.look(), !m_logo.isNull(), m_store.now());
    if (m_model && *m_model == model)
        return;
    if (!m_model) {
        m_model = std::move(model);
        m_layout = layoutOf(*m_model);
        update();
        return;
    }
    const FaceLayout& layout = layoutOf(model);
    // m_layout must still hold the old frame's layout here; assigning the new one first would hide
    // every move from the comparison.
    QRegion damage = faceDamage(*m_model, m_layout, model, layout);
    m_layout = layout;
    m_model = std::move(model);
    if (!damage.isEmpty())
        update(damage);
}

const FaceLayout& FaceView::layoutOf(const FaceModel& model) {
    return m_layouts.layout(model, faceArea(), m_logo.isNull() ? QSizeF() : QSizeF(m_logo.size()));
}

QRectF FaceView::faceArea() const {
    QRectF area = rect();
    if (m_shape != Shape::preview)
        return area;
    // The largest 16:9 frame that fits, centred.
    QRectF framed(QPointF(0, 0), QSizeF(16, 9).scaled(area.size(), Qt::KeepAspectRatio));
    framed.moveCenter(area.center());
    return framed;
}

bool FaceView::hasHeightForWidth() const {
    return m_shape == Shape::preview;
}

int FaceView::heightForWidth(int width) const {
    // Integer arithmetic rounds down: a width of 400 gives 225, and 401 gives 225 too.
    return m_shape == Shape::preview ? width * 9 / 16 : QWidget::heightForWidth(width);
}

QSize FaceView::sizeHint() const {
    return m_shape == Shape::preview ? QSize(400, 225) : QSize(960, 540);
}

void FaceView::paintEvent(QPaintEvent* event) {
    if (!m_model)
        m_model = faceModel(m_store.state(), m_store.look(), !m_logo.isNull(), m_store.now());
    // The size may have changed since the last look.
    m_layout = layoutOf(*m_model);
    QPainter painter(this);
    const QRectF area = faceArea();
    if (m_shape == Shape::preview) {
        // The face is clipped to rounded corners below, so the corners and any margin around the
        // 16:9 frame get the window colour first.
        painter.fillRect(rect(), palette().window());
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(area, previewRadius, previewRadius);
        painter.setClipPath(clip);
    }
    paintFace(painter, *m_model, m_layout, m_logo, event->region());
}

void FaceView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The kept model may date from before the widget was hidden, so it is dropped and the first
    // frame is computed anew.
    m_model.reset();
    m_redraw.start();
}

void FaceView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Only the ticks stop; Store signals still reach refresh while the widget is hidden.
    m_redraw.stop();
}

} // namespace velmora
