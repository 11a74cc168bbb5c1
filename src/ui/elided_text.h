#pragma once
// A label and a button that keep to one line: text that does not fit ends in "…" and shows whole in
// a tooltip. The full text stays readable to tests and to assistive technology.

#include <QLabel>
#include <QPushButton>
#include <QString>

namespace velmora {

class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    void setFullText(const QString& text);
    QString fullText() const { return m_full; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    QString m_full;
};

class ElidedButton : public QPushButton {
public:
    explicit ElidedButton(const QString& text, QWidget* parent = nullptr);
    QString fullText() const { return m_full; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    QString m_full;
};

} // namespace velmora
