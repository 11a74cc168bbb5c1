/*
 * Shows how another device can join: the link as a QR code and as text, the control code and a
 * short instruction, or else the reason why there is no link. The constructor builds all the parts
 * once, and refresh() then only fills, shows and hides them from what the Store reports, at the
 * start and whenever its port, address or server problem changes. qr() draws the code with
 * libqrencode and keeps the last result, so a refresh with the same link returns the same image
 * and CodeView skips the repaint.
 */
#include "ui/join_card.h"

#include <algorithm>
#include <memory>

#include <qrencode.h>

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "store/store.h"
#include "ui/symbols.h"
#include "ui/view_kit.h"

namespace velmora {
namespace {

// Pixels per module in the drawn image. A code 25 modules wide becomes 27 with its border, so 270
// pixels square; CodeView then scales that to codeSide.
constexpr int moduleScale = 10;
// Wrapped texts take this one width, so their height for it is known before they are laid out.
constexpr int textWidth = 340;
constexpr int quietZone = 1; // modules of white around the code, inside the card's own white margin
const QColor warning(0xE6, 0x7E, 0x00);

// The control code is set half as large again as the link, to be read off from across a desk.
QFont scaled(QFont font, double factor) {
    // A font sized in pixels reports -1 here and is returned at its own size. A 12 point font with
    // factor 1.5 becomes 18 points.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    return font;
}

// Paints the code image without smoothing, so every module keeps a hard edge at any size.
class CodeView : public QWidget {
public:
    explicit CodeView(QWidget* parent)
        : QWidget(parent) {
        // The fixed size leaves exactly codePadding on each side of the square that paintEvent()
        // fills with the code.
        setFixedSize(JoinCard::codeSide + 2 * JoinCard::codePadding,
                     JoinCard::codeSide + 2 * JoinCard::codePadding);
    }
    void setImage(const QImage& image) {
        // Copies of one QImage share a cache key, so this recognises the image qr() kept without
        // comparing pixels. Two null images match as well.
        if (image.cacheKey() == m_image.cacheKey())
            return;
        m_image = image;
        update();
    }
    const QImage& image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(
            QRect(JoinCard::codePadding, JoinCard::codePadding, JoinCard::codeSide, JoinCard::codeSide),
            m_image);
    }

private:
    QImage m_image;
};

// The last text drawn and its image. One entry is enough while the link stays the same; another
// text replaces it.
struct QrCache {
    QString text;
    QImage image;
};

// Shared by all callers of qr() and not locked, so they must stay on one thread.
QrCache& qrCache() {
    static QrCache cache;
    return cache;
}

} // namespace

QImage JoinCard::qr(const QString& text) {
    QrCache& cache = qrCache();
    // A null image means nothing has been drawn yet; without that test an empty text would match
    // the empty cache and return a null image as a result.
    if (!cache.image.isNull() && text == cache.text)
        return cache.image;

    QByteArray bytes = text.toUtf8();
    // Version 0 lets the library choose the smallest code that holds the text, and the last
    // argument keeps upper and lower case apart. The library allocates the result, so its own
    // QRcode_free releases it on every return.
    std::unique_ptr<QRcode, void (*)(QRcode*)> code(
        QRcode_encodeString(bytes.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), QRcode_free);
    // A text that cannot be encoded gives a null image and leaves the cache as it was; refresh()
    // then hides the code and still shows the link.
    if (!code || code->width <= 0)
        return {};
    // The border counts on both sides: 25 modules and 1 on each side make 27.
    int modules = code->width + 2 * quietZone;
    QImage image(modules * moduleScale, modules * moduleScale, QImage::Format_Grayscale8);
    // A new QImage has undefined pixels, and the loop below paints only the dark modules.
    image.fill(Qt::white);
    QPainter p(&image);
    // The library stores one byte per module, row by row, with the lowest bit set for a dark one;
    // the other bits carry details of the layout and are masked off. Module (0, 0) lands at pixel
    // (10, 10), just inside the border.
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                p.fillRect((x + quietZone) * moduleScale, (y + quietZone) * moduleScale, moduleScale,
                           moduleScale, Qt::black);
    // Painting has to end before the image is copied: Qt makes a deep copy of an image still being
    // painted, and the cached and returned images would then have different cache keys.
    p.end();
    cache.text = text;
    cache.image = image;
    return image;
}

JoinCard::JoinCard(Store& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store) {
    setObjectName(QStringLiteral("joinCard"));
    setAccessibleName(QStringLiteral("Other screens and remotes"));
    // Always as tall as its contents: squeezed, the link would slide under the code's white box.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    column->setAlignment(Qt::AlignHCenter);

    auto* heading = new QLabel(QStringLiteral("Other screens and remotes"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading, 0, Qt::AlignHCenter);

    auto* code = new CodeView(this);
    code->setObjectName(QStringLiteral("qrCode"));
    code->setAccessibleName(QStringLiteral("QR code of the link"));
    m_code = code;
    column->addWidget(m_code, 0, Qt::AlignHCenter);

    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The fixed-width font takes the card's text size, or keeps its own when the card's font is
    // sized in pixels and has no point size.
    fixed.setPointSizeF(font().pointSizeF() > 0 ? font().pointSizeF() : fixed.pointSizeF());
    m_link = new QLabel(this);
    m_link->setObjectName(QStringLiteral("link"));
    m_link->setAccessibleName(QStringLiteral("Link"));
    m_link->setFont(fixed);
    m_link->setTextFormat(Qt::PlainText);
    m_link->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(m_link, 0, Qt::AlignHCenter);

    m_controlCode = new QLabel(this);
    m_controlCode->setObjectName(QStringLiteral("controlCode"));
    m_controlCode->setAccessibleName(QStringLiteral("Control code"));
    QFont big = scaled(fixed, 1.5);
    big.setBold(true);
    m_controlCode->setFont(big);
    m_controlCode->setTextFormat(Qt::PlainText);
    m_controlCode->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(m_controlCode, 0, Qt::AlignHCenter);

    m_instruction =
        new QLabel(QStringLiteral("On the same Wi-Fi, scan the code or type the link into a browser to "
                                  "show the timer. To control it from there, press Control and type "
                                  "the code."),
                   this);
    m_instruction->setObjectName(QStringLiteral("instruction"));
    m_instruction->setFont(kit::font(m_instruction->font(), kit::FontRole::footnote));
    m_instruction->setWordWrap(true);
    m_instruction->setAlignment(Qt::AlignHCenter);
    m_instruction->setFixedWidth(textWidth);
    column->addWidget(m_instruction, 0, Qt::AlignHCenter);

    m_problem = new QWidget(this);
    m_problem->setObjectName(QStringLiteral("problem"));
    m_problem->setFixedWidth(textWidth);
    {
        auto* row = new QHBoxLayout(m_problem);
        row->setContentsMargins(0, 0, 0, 0);
        auto* icon = new QLabel(m_problem);
        // The icon is as high as a line of text, so it sits level with the first line of the
        // problem.
        int side = fontMetrics().height();
        icon->setPixmap(symbolIcon(Symbol::warning, warning).pixmap(side, side));
        icon->setAlignment(Qt::AlignTop);
        m_problemText = new QLabel(m_problem);
        m_problemText->setObjectName(QStringLiteral("problemText"));
        m_problemText->setWordWrap(true);
        m_problemText->setAlignment(Qt::AlignHCenter);
        QPalette palette = m_problemText->palette();
        palette.setColor(QPalette::WindowText, warning);
        m_problemText->setPalette(palette);
        row->addWidget(icon, 0, Qt::AlignTop);
        row->addWidget(m_problemText, 1);
    }
    column->addWidget(m_problem, 0, Qt::AlignHCenter);

    m_noNetwork =
        new QLabel(QStringLiteral("No network was found. Join a Wi-Fi network to use other screens."), this);
    m_noNetwork->setObjectName(QStringLiteral("noNetwork"));
    m_noNetwork->setWordWrap(true);
    m_noNetwork->setAlignment(Qt::AlignHCenter);
    m_noNetwork->setFixedWidth(textWidth);
    column->addWidget(m_noNetwork, 0, Qt::AlignHCenter);

    m_check = new QPushButton(QStringLiteral("Check the network again"), this);
    m_check->setObjectName(QStringLiteral("checkNetwork"));
    m_check->setAccessibleName(QStringLiteral("Check the network again"));
    m_check->setFont(kit::font(m_check->font(), kit::FontRole::footnote));
    // Tab reaches the button, but a click leaves the focus where it was.
    m_check->setFocusPolicy(Qt::TabFocus);
    connect(m_check, &QPushButton::clicked, this, [this] { m_store.checkNetworkAgain(); });
    column->addWidget(m_check, 0, Qt::AlignHCenter);

    connect(&m_store, &Store::portChanged, this, &JoinCard::refresh);
    connect(&m_store, &Store::addressChanged, this, &JoinCard::refresh);
    connect(&m_store, &Store::serverProblemChanged, this, &JoinCard::refresh);
    // The signals report only later changes, so the state at construction is read here.
    refresh();
}

JoinCard::~JoinCard() = default;

QSize JoinCard::sizeHint() const {
    QSize size = QWidget::sizeHint();
    // The height is taken from the layout at this width, because wrapped texts grow taller as they
    // get narrower. A layout without such texts answers -1, and the plain hint then wins.
    size.setHeight(std::max(size.height(), layout()->totalHeightForWidth(size.width())));
    return size;
}

QSize JoinCard::minimumSizeHint() const {
    // The same as the size hint, so a layout that respects minimum sizes does not squeeze the
    // card.
    return sizeHint();
}

// An empty link decides everything: with a link the joining parts show, without one either the
// server's problem or the no-network text does, never both. A problem reported while there is a
// link stays hidden.
void JoinCard::refresh() {
    QString link = m_store.link();
    bool joinable = !link.isEmpty();
    QImage image = joinable ? qr(link) : QImage();
    // The cast holds because the constructor stores nothing but a CodeView in m_code.
    static_cast<CodeView*>(m_code)->setImage(image);
    // Depends on the image, not on the link, so a link that could not be encoded leaves no blank
    // white square.
    m_code->setVisible(!image.isNull());
    m_link->setText(link);
    m_link->setVisible(joinable);
    m_controlCode->setText(QStringLiteral("Control code: ") + QString::fromStdString(m_store.code()));
    m_controlCode->setVisible(joinable);
    m_instruction->setVisible(joinable);

    QString problem = m_store.serverProblem();
    m_problemText->setText(problem);
    m_problem->setVisible(!joinable && !problem.isEmpty());
    m_noNetwork->setVisible(!joinable && problem.isEmpty());
}

} // namespace velmora
