/*
 * Derives role fonts from a base font, measures how narrow a button may get, turns delete keys
 * into a callback and wraps the application's style to mark the focus. The style lets its base
 * draw a control first and then paints the ring on top, while the base's own focus frame is left
 * out. install puts that style in place and needs the QApplication to exist.
 */
#include "ui/view_kit.h"

#include <algorithm>
#include <cmath>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

namespace velmora::kit {

// Sizes are relative to `base`: a subheadline on a 10-point base gets 9.2 points. The weight is
// set for every role, so a bold base turns regular in all but the headline.
QFont font(const QFont& base, FontRole role) {
    double factor = 1.0;
    bool bold = false;
    switch (role) {
    case FontRole::body:
        break;
    case FontRole::headline:
        bold = true;
        break;
    case FontRole::subheadline:
        factor = 0.92;
        break;
    case FontRole::footnote:
        factor = 0.85;
        break;
    case FontRole::caption:
        factor = 0.8;
        break;
    }
    QFont font = base;
    // A font sized in pixels reports a point size of -1, so its pixel size is scaled instead: 12
    // pixels as a caption give 9.6, rounded to 10. The lower bound of 1 is there because Qt does
    // not accept a pixel size of zero.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else
        font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * factor))));
    font.setBold(bold);
    return font;
}

int widthForText(const QAbstractButton* button) {
    return widthForText(button, button->text());
}

int widthForText(const QAbstractButton* button, const QString& text) {
    const QStyle* style = button->style();
    QStyleOptionButton option;
    option.initFrom(button);
    int width = button->fontMetrics().horizontalAdvance(text);
    // Uses the button's icon size, not the picture's own: a 16-pixel icon adds 20.
    if (!button->icon().isNull())
        width += button->iconSize().width() + 4;
    // The bevel's margin and frame on both sides, as the common style adds them.
    width += style->pixelMetric(QStyle::PM_ButtonMargin, &option, button) +
             2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, button);
    return width;
}

// Creating the filter watches nothing yet; it still has to be installed on a widget. `action` must
// be callable, as an empty std::function throws when it is run.
DeleteKeyFilter::DeleteKeyFilter(QObject* parent, std::function<void()> action)
    : QObject(parent)
    , m_action(std::move(action)) {}

bool DeleteKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Shift and the keypad flag are not in the mask, so Shift+Delete and the keypad's Delete
        // run the action too.
        if ((key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            m_action();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

FocusRingStyle::FocusRingStyle(QStyle* base)
    : QProxyStyle(base) {}

void FocusRingStyle::install() {
    if (qobject_cast<FocusRingStyle*>(QApplication::style()))
        return;
    // A fresh copy of the chosen style: the application deletes its old style when it takes the new.
    QStyle* base = QStyleFactory::create(QApplication::style()->name());
    // The application owns the new style, and the new style owns `base`. With a null base,
    // QProxyStyle falls back to the native style.
    QApplication::setStyle(new FocusRingStyle(base));
}

void FocusRingStyle::drawRing(const QStyleOption* option, QPainter* painter) const {
    // Tests for focus however it was gained, so a control focused by a mouse click gets the ring
    // as well.
    if (!(option->state & State_HasFocus))
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    QPen pen(option->palette.color(QPalette::Active, QPalette::Highlight), ringWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // The pen straddles its path: a rectangle inset by half the width keeps both pixels inside.
    painter->drawRect(QRectF(option->rect).adjusted(1, 1, -1, -1));
    painter->restore();
}

// Since the base's focus frame is dropped for every control, a further kind of control that needs
// a ring has to be named in drawControl or drawComplexControl.
void FocusRingStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const {
    // The thin dotted or tinted frame of the base style gives way to the ring drawn with the control.
    if (element == PE_FrameFocusRect)
        return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void FocusRingStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const {
    QProxyStyle::drawControl(element, option, painter, widget);
    // Only elements that stand for a whole control count. The base style draws parts such as bevel
    // and label through this function too, and testing for those would repeat the ring.
    if (element == CE_PushButton || element == CE_CheckBox || element == CE_RadioButton)
        drawRing(option, painter);
}

void FocusRingStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                        QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control == CC_ToolButton)
        drawRing(option, painter);
}

} // namespace velmora::kit
