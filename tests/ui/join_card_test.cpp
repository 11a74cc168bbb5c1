// The join card: the QR code scans back to exactly the link, what shows with and without a network.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>

#include "ui/join_card.h"
#include "ui_support.h"

namespace velmora {
namespace {

// What zbarimg reads from a picture: the decoded texts, one per line.
QString scan(const QImage& image) {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("code.png"));
    if (!image.save(path))
        return QStringLiteral("(not saved)");
    QProcess zbar;
    zbar.start(QStringLiteral(VELMORA_ZBARIMG), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    if (!zbar.waitForFinished(20000)) {
        zbar.kill();
        zbar.waitForFinished();
        return QStringLiteral("(timed out)");
    }
    return QString::fromUtf8(zbar.readAllStandardOutput());
}

TEST(JoinCard, ServingCardShowsACodeThatScansToExactlyTheLink) {
    test::StoreHarness h(true, test::freePort());
    auto* card = new JoinCard(*h.store);
    test::Window w(card);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.store->link().isEmpty(); }, 10000));
    QString link = h.store->link();
    EXPECT_TRUE(link.startsWith(QStringLiteral("http://127.0.0.1:")));

    auto* code = test::child(card, "qrCode");
    ASSERT_TRUE(code->isVisible());
    EXPECT_EQ(code->size(), QSize(JoinCard::codeSide + 16, JoinCard::codeSide + 16));
    // What the operator sees, at the size it is drawn.
    EXPECT_EQ(scan(code->grab().toImage()), link + u'\n');
    EXPECT_EQ(test::child<QLabel>(card, "link")->text(), link);
    EXPECT_TRUE(test::child<QLabel>(card, "link")->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(test::child<QLabel>(card, "controlCode")->text(),
              QStringLiteral("Control code: ") + QString::fromStdString(h.store->code()));
    EXPECT_EQ(h.store->code().size(), 6u);
    EXPECT_TRUE(test::child(card, "instruction")->isVisible());
    EXPECT_FALSE(test::child(card, "problem")->isVisible());
    EXPECT_FALSE(test::child(card, "noNetwork")->isVisible());
    EXPECT_TRUE(test::child(card, "checkNetwork")->isVisible());
}

TEST(JoinCard, WithoutALinkItSaysNoNetworkAndShowsNoCode) {
    test::StoreHarness h(false);
    auto* card = new JoinCard(*h.store);
    test::Window w(card);
    EXPECT_TRUE(test::child(card, "noNetwork")->isVisible());
    for (const char* hidden : {"qrCode", "link", "controlCode", "instruction", "problem"})
        EXPECT_FALSE(test::child(card, hidden)->isVisible()) << hidden;
    EXPECT_TRUE(test::child(card, "checkNetwork")->isVisible());
}

TEST(JoinCard, CodeImageIsMadeOncePerLinkAndScansBack) {
    struct Case {
        const char* text;
    };
    const Case cases[] = {
        {"http://192.168.1.20:8787/"}, {"http://10.0.0.7:8806/"}, {"http://172.16.254.254:8806/"}};
    for (const Case& c : cases) {
        QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(c.text);
        QImage first = JoinCard::qr(text);
        ASSERT_FALSE(first.isNull());
        EXPECT_EQ(JoinCard::qr(text).cacheKey(), first.cacheKey()) << "the same link is not drawn again";
        EXPECT_EQ(first.width() % 10, 0) << "whole modules, ten pixels each";
        EXPECT_EQ(scan(first), text + u'\n');
    }
    EXPECT_NE(JoinCard::qr(QStringLiteral("a")).cacheKey(), JoinCard::qr(QStringLiteral("b")).cacheKey());
}

} // namespace
} // namespace velmora
