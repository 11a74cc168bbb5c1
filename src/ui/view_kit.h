#pragma once
// What every operator view shares for its look and its keys: the font roles, the palette's colours
// (one error red for every problem shown in text), one naming helper (object name for tests,
// accessible name for assistive technology) and one Delete-key filter for lists. The focus ring
// style draws a ring that can be seen from across a desk: 2 px in the palette's highlight colour
// around whichever control holds the keyboard focus.

#include <functional>

#include <QColor>
#include <QFont>
#include <QObject>
#include <QProxyStyle>
#include <QString>

class QAbstractButton;
class QWidget;

namespace velmora::kit {

enum class FontRole { body, headline, footnote, subheadline, caption };

// `base` in the size and weight of `role`.
QFont font(const QFont& base, FontRole role);

// The narrowest `button` can be with its text and icon whole (the style's bevel and margins
// included), without the minimum width some styles add for looks.
int widthForText(const QAbstractButton* button);
// The same for `text` in place of the button's own.
int widthForText(const QAbstractButton* button, const QString& text);

// The one red of texts that report a problem.
inline const QColor errorRed(0xD7, 0x26, 0x1E);
inline const QString errorStyle = QStringLiteral("color: #D7261E;");

template <class W>
W* named(W* widget, const char* name, const QString& accessibleName) {
    widget->setObjectName(QLatin1String(name));
    widget->setAccessibleName(accessibleName);
    return widget;
}

// Delete and Backspace (without Ctrl, Alt or Meta) run `action` instead of reaching the watched
// widget.
class DeleteKeyFilter final : public QObject {
public:
    DeleteKeyFilter(QObject* parent, std::function<void()> action);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_action;
};

class FocusRingStyle final : public QProxyStyle {
    Q_OBJECT
public:
    static constexpr int ringWidth = 2;

    explicit FocusRingStyle(QStyle* base);

    // Puts the ring around every control of the application; the style Qt chose (or -style named)
    // draws everything else. Calling it again changes nothing.
    static void install();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;

private:
    void drawRing(const QStyleOption* option, QPainter* painter) const;
};

} // namespace velmora::kit
