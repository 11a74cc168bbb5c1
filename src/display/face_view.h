#pragma once
// A widget that shows the Store's timer face, looked at ten times a second while it is visible and at
// once whenever the state, the look or the logo changes. Only the parts of the face that look
// different are repainted: mostly the time once a second and a flashing message twice. The instant
// of every frame comes from the Store's clock. As a preview it keeps a 16:9 shape and rounds its
// corners.

#include <optional>

#include <QImage>
#include <QTimer>
#include <QWidget>

#include "display/face_layout.h"
#include "display/face_model.h"

namespace velmora {

class Store;

class FaceView : public QWidget {
    Q_OBJECT
public:
    enum class Shape { edgeToEdge, preview };
    explicit FaceView(Store& store, Shape shape = Shape::edgeToEdge, QWidget* parent = nullptr);

    const QImage& logo() const { return m_logo; }
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    Store& m_store;

private:
    void readLogo();
    // Computes what the face shows now and repaints the parts that differ from what is shown.
    void refresh();
    QRectF faceArea() const;
    const FaceLayout& layoutOf(const FaceModel& model);

    Shape m_shape;
    QImage m_logo;
    QTimer m_redraw;
    std::optional<FaceModel> m_model;
    FaceLayout m_layout; // of m_model, while m_model is set
    FaceLayoutCache m_layouts;
};

} // namespace velmora
