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
    // Failures return text in parentheses, which never equals a link, so the caller's comparison
    // fails and prints the reason.
    if (!image.save(path))
        return QStringLiteral("(not saved)");
    QProcess zbar;
    // With --raw the symbology prefix is left out and with -q the statistics. A newline follows
    // each decoded text, which is why callers compare with the link plus a newline.
    zbar.start(QStringLiteral(VELMORA_ZBARIMG), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    if (!zbar.waitForFinished(20000)) {
        zbar.kill();
        // Lets the killed process end before its QProcess and the temporary folder are destroyed.
        zbar.waitForFinished();
        return QStringLiteral("(timed out)");
    }
    return QString::fromUtf8(zbar.readAllStandardOutput());
}

TEST(JoinCard, ServingCardShowsACodeThatScansToExactlyTheLink) {
    test::StoreHarness h(true, test::freePort());
    auto* card = new JoinCard(*h.store);
    test::Window w(card);
    // The link is empty until the store has one, and everything below compares with it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.store->link().isEmpty(); }, 10000));
    QString link = h.store->link();
    EXPECT_TRUE(link.startsWith(QStringLiteral("http://127.0.0.1:")));

    auto* code = test::child(card, "qrCode");
    ASSERT_TRUE(code->isVisible());
    EXPECT_EQ(code->size(), QSize(JoinCard::codeSide + 16, JoinCard::codeSide + 16));
    // What the operator sees, at the size it is drawn.
    EXPECT_EQ(scan(code->grab().toImage()), link + u'\n');
    EXPECT_EQ(test::child<QLabel>(card, "link")->text(), link);
    // Tests the one bit, so the label may allow other interactions too.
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
    // The mirror of the serving card: these five are hidden and "noNetwork" takes their place,
    // while "checkNetwork" shows in both states.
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
        // A null image has width 0 and cache key 0, so it would pass the next two checks.
        ASSERT_FALSE(first.isNull());
        // A picture drawn again would get a new key even with equal pixels; an equal key means the
        // same image data was handed back.
        EXPECT_EQ(JoinCard::qr(text).cacheKey(), first.cacheKey()) << "the same link is not drawn again";
        EXPECT_EQ(first.width() % 10, 0) << "whole modules, ten pixels each";
        EXPECT_EQ(scan(first), text + u'\n');
    }
    // Guards the reuse from the other side: a kept picture must not be returned for a different
    // text.
    EXPECT_NE(JoinCard::qr(QStringLiteral("a")).cacheKey(), JoinCard::qr(QStringLiteral("b")).cacheKey());
}

// Runs `ip` with these arguments; only inside the private network namespace the test runs in.
void ip(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("ip"), arguments);
    // As ASSERT returns from this function only, a failed command marks the test failed but the
    // steps after it still run.
    ASSERT_TRUE(process.waitForFinished(10000)) << arguments.join(u' ').toStdString();
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

// The card follows the network by itself: no address, then one, then another, then none again,
// each shown within a few seconds without "Check the network again" being pressed.
TEST(JoinCardNetwork, FollowsTheNetworkByItself) {
    // Must stay ahead of the first `ip` call, since those commands change network devices. A
    // variable set to an empty value skips the test too.
    if (qEnvironmentVariableIsEmpty("VELMORA_PRIVATE_NETWORK"))
        GTEST_SKIP() << "runs only in a private network namespace (tests/support/in_private_network.sh)";
    test::StoreHarness h(true, test::freePort(), false);
    auto* card = new JoinCard(*h.store);
    test::Window w(card);
    // Waits for the port rather than the link, as there is no address yet to make a link from.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.store->port() != 0; }, 10000));
    // Read once and used in every expected link, so the port also has to stay the same while the
    // addresses change.
    const QString port = QString::number(h.store->port());
    EXPECT_TRUE(test::child(card, "noNetwork")->isVisible());

    // Waits up to three seconds for the link text and a visible code together, then scans the
    // code, because the text could be right while the picture still held the old link.
    const auto shows = [&](const QString& address) {
        const QString link = QStringLiteral("http://%1:%2/").arg(address, port);
        const bool shown = QTest::qWaitFor(
            [&] {
                return test::child<QLabel>(card, "link")->text() == link &&
                       test::child(card, "qrCode")->isVisible();
            },
            3000);
        EXPECT_TRUE(shown) << link.toStdString() << " not shown; the card has "
                           << test::child<QLabel>(card, "link")->text().toStdString();
        if (shown) {
            EXPECT_EQ(scan(test::child(card, "qrCode")->grab().toImage()), link + u'\n');
        }
    };
    // A veth device is virtual and comes as a pair. Each end has a carrier only while the other is
    // up, so both are raised before eth0 gets its address.
    ip({QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("eth0"), QStringLiteral("type"),
        QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"), QStringLiteral("veth1")});
    ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("veth1"), QStringLiteral("up")});
    ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("eth0"), QStringLiteral("up")});
    ip({QStringLiteral("address"), QStringLiteral("add"), QStringLiteral("192.0.2.10/24"),
        QStringLiteral("dev"), QStringLiteral("eth0")});
    shows(QStringLiteral("192.0.2.10"));

    // The second address is added before the first is removed, so the card has to move from one to
    // the other without a gap in between.
    ip({QStringLiteral("address"), QStringLiteral("add"), QStringLiteral("198.51.100.7/24"),
        QStringLiteral("dev"), QStringLiteral("eth0")});
    ip({QStringLiteral("address"), QStringLiteral("del"), QStringLiteral("192.0.2.10/24"),
        QStringLiteral("dev"), QStringLiteral("eth0")});
    shows(QStringLiteral("198.51.100.7"));

    ip({QStringLiteral("address"), QStringLiteral("del"), QStringLiteral("198.51.100.7/24"),
        QStringLiteral("dev"), QStringLiteral("eth0")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return test::child(card, "noNetwork")->isVisible(); }, 3000));
    // Needs no wait of its own: once "noNetwork" shows, the code must already be hidden.
    EXPECT_FALSE(test::child(card, "qrCode")->isVisible());
}

} // namespace
} // namespace velmora
