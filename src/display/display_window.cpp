/*
 * Runs the face as a top-level window that hides its idle pointer in full screen and reports state
 * changes and closing through signals. Mouse movement and window state changes drive one timer,
 * whose timeout blanks the cursor. Keys pass from Escape to the owner's handler and then to the
 * base class.
 */
#include "display/display_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace velmora {

DisplayWindow::DisplayWindow(Store& store, QWidget* parent)
    : FaceView(store, Shape::edgeToEdge, parent) {
    setWindowFlag(Qt::Window);
    setWindowTitle(QStringLiteral("Velmora Display"));
    setObjectName(QStringLiteral("displayWindow"));
    setAccessibleName(QStringLiteral("Velmora Display"));
    setMinimumSize(minimumWidth, minimumHeight);
    resize(960, 540);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves arrive only while a button is held, and a hidden pointer would not
    // come back.
    setMouseTracking(true);
    m_pointerTimer.setSingleShot(true);
    m_pointerTimer.setInterval(pointerHideMilliseconds);
    connect(&m_pointerTimer, &QTimer::timeout, this, &DisplayWindow::hidePointerIfFullScreen);
}

void DisplayWindow::keyPressEvent(QKeyEvent* event) {
    // Plain Escape is consumed even outside full screen, so the handler never sees it; Escape with
    // a modifier does reach it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (isFullScreen()) {
            showNormal();
            emit escapedFullScreen();
        }
        event->accept();
        return;
    }
    if (m_keyHandler && m_keyHandler(event)) {
        event->accept();
        return;
    }
    FaceView::keyPressEvent(event);
}

void DisplayWindow::mouseMoveEvent(QMouseEvent* event) {
    showPointer();
    if (isFullScreen())
        m_pointerTimer.start();
    FaceView::mouseMoveEvent(event);
}

void DisplayWindow::changeEvent(QEvent* event) {
    FaceView::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    bool fullScreen = isFullScreen();
    if (fullScreen) {
        // Started on entry too, so the pointer hides even if the mouse never moves.
        m_pointerTimer.start();
    } else {
        m_pointerTimer.stop();
        showPointer();
    }
    // Minimising or maximising also lands here, so only a real change of full screen is signalled.
    if (fullScreen != m_wasFullScreen) {
        m_wasFullScreen = fullScreen;
        emit fullScreenChanged(fullScreen);
    }
}

void DisplayWindow::closeEvent(QCloseEvent* event) {
    FaceView::closeEvent(event);
    // Only a close from the window system is the operator's; the program closes its windows
    // itself when it quits.
    if (event->isAccepted() && event->spontaneous())
        emit closed();
}

void DisplayWindow::showPointer() {
    if (m_pointerHidden) {
        unsetCursor();
        m_pointerHidden = false;
    }
}

void DisplayWindow::hidePointerIfFullScreen() {
    // A late timeout must not blank the pointer over an ordinary window.
    if (!isFullScreen())
        return;
    setCursor(Qt::BlankCursor);
    m_pointerHidden = true;
}

} // namespace velmora
