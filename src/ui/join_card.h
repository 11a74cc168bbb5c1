#pragma once
// The card that tells people how to reach the timer from other devices: a QR code of the join link,
// the link and the control code as selectable text and how to use them; or why other devices cannot
// reach the timer. "Check the network again" looks up the address and restarts a server that is down.

#include <QImage>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace velmora {

class Store;

class JoinCard : public QWidget {
    Q_OBJECT

public:
    // The side of the QR code on screen, and the white margin around it.
    static constexpr int codeSide = 170;
    static constexpr int codePadding = 8;

    explicit JoinCard(Store& store, QWidget* parent = nullptr);
    ~JoinCard() override;

    // The QR code of `text`, one pixel per module times ten, with a white quiet zone; a null image
    // when the text cannot be encoded. The last text's image is kept and handed out again, shared
    // by every card.
    // As tall as the wrapped texts need at their width, so the card is never squeezed.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // No height for width: the card keeps its own width (its texts wrap at a fixed width) and its
    // one height, so a column wider than the card does not lay it out as if it were that wide and
    // squeeze the link onto the code.
    bool hasHeightForWidth() const override { return false; }

    static QImage qr(const QString& text);

private:
    void refresh();

    Store& m_store;
    QWidget* m_code = nullptr;
    QLabel* m_link = nullptr;
    QLabel* m_controlCode = nullptr;
    QLabel* m_instruction = nullptr;
    QWidget* m_problem = nullptr;
    QLabel* m_problemText = nullptr;
    QLabel* m_noNetwork = nullptr;
    QPushButton* m_check = nullptr;
};

} // namespace velmora
