/*
 * Keeps the whole text in m_full and puts a shortened copy on the widget, worked out again at
 * every resize; the tooltip is set only while something is cut.
 */
#include "ui/elided_text.h"

#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionButton>

namespace velmora {

ElidedLabel::ElidedLabel(QWidget* parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    // Ignored lets the layout give the label whatever width is left, however long its text.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text) {
    if (text == m_full && !text.isEmpty())
        return;
    m_full = text;
    elide();
}

QSize ElidedLabel::minimumSizeHint() const {
    return QSize(0, fontMetrics().height());
}

QSize ElidedLabel::sizeHint() const {
    // Measured from m_full: the text on display may already be cut and would ask for too little.
    return QSize(fontMetrics().horizontalAdvance(m_full), fontMetrics().height());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide() {
    QString shown = fontMetrics().elidedText(m_full, Qt::ElideRight, contentsRect().width());
    setText(shown);
    setToolTip(shown == m_full ? QString() : m_full);
}

ElidedButton::ElidedButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
    , m_full(text) {
    // elide() replaces the button's text later; the accessible name keeps the whole of it.
    setAccessibleName(text);
}

QSize ElidedButton::minimumSizeHint() const {
    QSize full = QPushButton::minimumSizeHint();
    // Wide enough for one broad letter, the ellipsis and 16 pixels. The base hint grows with the
    // label, so only its height is used.
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("W…")) + 16, full.height());
}

void ElidedButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    elide();
}

void ElidedButton::elide() {
    // The room the style leaves for the label inside the button's bevel.
    QStyleOptionButton option;
    initStyleOption(&option);
    // With a margin of 6 and a frame of 2 this is 10, which leaves 90 pixels for text in a button
    // 100 wide.
    int frame = style()->pixelMetric(QStyle::PM_ButtonMargin, &option, this) +
                2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    int room = width() - frame;
    QString shown = fontMetrics().elidedText(m_full, Qt::ElideRight, room);
    setText(shown);
    setToolTip(shown == m_full ? QString() : m_full);
}

} // namespace velmora
