#pragma once
// The speaker's window "Velmora Display": the face drawn to its edges. Escape leaves full screen;
// over the full-screen face the pointer hides after two seconds without movement. Other keys go to
// a handler the owner sets (the operator window passes them to the control panel's shortcuts).

#include <functional>

#include <QTimer>

#include "display/face_view.h"

class QKeyEvent;

namespace velmora {

class DisplayWindow : public FaceView {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 480;
    static constexpr int minimumHeight = 270;
    static constexpr int pointerHideMilliseconds = 2000;

    explicit DisplayWindow(Store& store, QWidget* parent = nullptr);

    // Returns true when it acted on the key.
    void setKeyHandler(std::function<bool(QKeyEvent*)> handler) { m_keyHandler = std::move(handler); }
    bool pointerHidden() const { return m_pointerHidden; }

signals:
    // Full screen was entered or left, by any means.
    void fullScreenChanged(bool fullScreen);
    // The operator left full screen with Escape.
    void escapedFullScreen();
    // The operator closed the window through the window system.
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void showPointer();
    void hidePointerIfFullScreen();

    std::function<bool(QKeyEvent*)> m_keyHandler;
    QTimer m_pointerTimer;
    bool m_pointerHidden = false;
    bool m_wasFullScreen = false;
};

} // namespace velmora
