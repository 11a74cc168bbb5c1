/*
 * Puts generated pictures through the Store's logo handling and checks the reduced PNG, the
 * revision kept in the look, the logo's own file and the saved state. picture() makes the input
 * and pngSize() measures the result. setLogo() returns before a large photo is reduced, so most
 * tests go through test::chooseLogo() and check its answer before they look at the logo. Files are
 * read after flushWrites(), and opening the Harness again stands for a restart. The last test
 * imports and exports a running order through a Store.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include "large_pictures.h"
#include "store/atomic_file.h"
#include "store_test_support.h"

namespace velmora {
namespace {

using namespace Qt::StringLiterals;

using test::Harness;

QByteArray picture(int width, int height, const char* format) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    // The temporary painter is destroyed at the end of this statement, so nothing is painting on
    // the image any more when it is encoded.
    QPainter(&image).fillRect(0, 0, width / 2, height / 2, Qt::yellow);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Takes the size from the encoded bytes and records a failure if they are not PNG. The copy is
// needed because QBuffer works on a non-const array.
QSize pngSize(const QByteArray& bytes) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.format(), "png");
    return reader.size();
}

TEST(Logo, PicturesAreReducedToAtMost800PixelsAsPNG) {
    struct Row {
        int width, height;
        const char* format;
        QSize expected;
    };
    // The longer side comes down to 800 and the other follows: for 1000 x 3000 the width is 1000 *
    // 800 / 3000 = 266.7, rounded to 267. For 4000 x 2 the height would be 0.4, which must not
    // become 0.
    const Row rows[] = {
        {1600, 900, "png", {800, 450}}, {1000, 3000, "jpg", {267, 800}},
        {400, 300, "jpg", {400, 300}},                              // re-encoded, never enlarged
        {800, 800, "bmp", {800, 800}},  {4000, 2, "png", {800, 1}}, // a sliver keeps one pixel
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.width) + "x" + std::to_string(r.height) + " " + r.format);
        auto png = Store::smallPNG(picture(r.width, r.height, r.format), 800);
        ASSERT_TRUE(png);
        EXPECT_EQ(pngSize(*png), r.expected);
    }
    EXPECT_FALSE(Store::smallPNG("Title,Time\nOpening,5\n", 800));
    EXPECT_FALSE(Store::smallPNG(QByteArray(), 800));
    // The first 40 bytes hold the 8-byte signature and the 25-byte header chunk, so the size is
    // still there but the pixels are not; a valid header alone must not be enough.
    EXPECT_FALSE(Store::smallPNG(picture(10, 10, "png").left(40), 800)); // cut short
}

TEST(Logo, PicturesOfAnySizeBecomeTheLogo) {
    // Far beyond what Qt decodes whole by default: a phone's 48-megapixel photo and a huge PNG.
    struct Row {
        const char* name;
        QByteArray picture;
        QSize expected;
    };
    // The photo's height follows its width: 6048 * 800 / 8064 = 600.
    const Row rows[] = {
        {"48 MP JPEG photo", test::photoJpeg(8064, 6048), {800, 600}},
        {"10000 x 10000 PNG", test::hugePng(10000, 10000), {800, 800}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // A new Harness for each row, so the revision is 1 after the one choice made here.
        Harness h;
        Store& store = h.open();
        ASSERT_TRUE(test::chooseLogo(store, r.picture));
        EXPECT_EQ(pngSize(store.logoImage()), r.expected);
        EXPECT_EQ(store.look().logoRev, 1);
    }
}

TEST(Logo, TheLatestChoiceWinsOverOnesStillBeingReduced) {
    Harness h;
    Store& store = h.open();
    std::vector<QSize> shown;
    int outcomes = 0;
    // Records each change as the size of the new logo, with QSize() for no logo, so that the order
    // of the changes can be compared as a whole.
    QObject::connect(&store, &Store::logoImageChanged, [&] {
        shown.push_back(store.logoImage().isEmpty() ? QSize() : pngSize(store.logoImage()));
    });
    QObject::connect(&store, &Store::logoSettled, [&] { ++outcomes; });
    const QByteArray photo = test::photoJpeg(8064, 6048);

    // The operator picks a large photo and, while it is being reduced, another picture.
    store.setLogo(photo);
    EXPECT_TRUE(store.logoImage().isEmpty()); // the caller is not kept waiting for the photo
    ASSERT_TRUE(test::chooseLogo(store, picture(300, 100, "png")));
    // The photo would have appeared as 800 x 600. Two choices were made, yet there is one change,
    // one outcome and one revision.
    EXPECT_EQ(shown, std::vector<QSize>{QSize(300, 100)});
    EXPECT_EQ(outcomes, 1);
    EXPECT_EQ(store.look().logoRev, 1);
    EXPECT_EQ(store.logoPicture().size(), QSize(300, 100));

    // Removing the logo overtakes a picture still being reduced too.
    store.setLogo(photo);
    store.clearLogo();
    ASSERT_TRUE(test::chooseLogo(store, picture(200, 100, "png")));
    // Clearing adds the empty entry to shown but counts as no outcome: outcomes goes from 1 to 2
    // for the 200 x 100 picture alone.
    EXPECT_EQ(shown, (std::vector<QSize>{QSize(300, 100), QSize(), QSize(200, 100)}));
    EXPECT_EQ(outcomes, 2);
}

TEST(Logo, SettingKeepsTheFileAndCountsTheRevision) {
    Harness h;
    Store& store = h.open();
    ASSERT_TRUE(test::chooseLogo(store, picture(1600, 900, "png")));
    EXPECT_EQ(store.look().logoRev, 1);
    EXPECT_EQ(pngSize(store.logoImage()), QSize(800, 450));
    store.flushWrites();
    QFile file(QString::fromStdString(*store.logoFile()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), store.logoImage());
    store.flushWrites();
    EXPECT_EQ(load(h.file(), test::start).look.logoRev, 1); // the look was saved
    ASSERT_TRUE(test::chooseLogo(store, picture(100, 100, "png")));
    EXPECT_EQ(store.look().logoRev, 2);

    Look wrapped = store.look();
    // After 1000000 the next choice starts over at 1 instead of going on to 1000001.
    wrapped.logoRev = 1000000;
    store.setLook(wrapped);
    ASSERT_TRUE(test::chooseLogo(store, picture(100, 100, "png")));
    EXPECT_EQ(store.look().logoRev, 1);

    // Only a hand-edited negative revision could wrap to 0, which would mean "no logo".
    Look negative = store.look();
    // Counting on from -1 would give 0, so 1 is expected instead.
    negative.logoRev = -1;
    store.setLook(negative);
    ASSERT_TRUE(test::chooseLogo(store, picture(100, 100, "png")));
    EXPECT_EQ(store.look().logoRev, 1);
}

TEST(Logo, SomethingThatIsNoPictureChangesNothing) {
    Harness h;
    Store& store = h.open();
    ASSERT_TRUE(test::chooseLogo(store, picture(300, 200, "png")));
    QByteArray before = store.logoImage();
    Look look = store.look();
    // The flush brings the good logo and its look to the disk first, so that the bytes kept in
    // saved are the final ones.
    store.flushWrites();
    auto saved = readWholeFile(h.file(), 1 << 20).bytes;
    EXPECT_FALSE(test::chooseLogo(store, "This is a text file, not a picture.\n"));
    // Flushed again so that a write queued by the refused choice would have reached the files
    // before they are compared.
    store.flushWrites();
    EXPECT_EQ(store.logoImage(), before);
    EXPECT_EQ(store.look(), look);
    EXPECT_EQ(readWholeFile(h.file(), 1 << 20).bytes, saved);
    QFile file(QString::fromStdString(*store.logoFile()));
    file.open(QIODevice::ReadOnly);
    EXPECT_EQ(file.readAll(), before);
    EXPECT_FALSE(test::chooseLogoFile(store, h.dir.filePath(u"missing.png"_s)));
}

TEST(Logo, ClearingRemovesItAndAMissingFileIsRepairedAtStart) {
    Harness h;
    Store& store = h.open();
    store.clearLogo(); // nothing to clear: nothing written
    store.flushWrites();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(h.file())));

    ASSERT_TRUE(test::chooseLogo(store, picture(50, 50, "png")));
    // Kept as a copy, since the path is still needed after this Store has been replaced and the
    // logo removed.
    std::string logo = *store.logoFile();
    h.open(); // restart: the logo comes back from its file
    EXPECT_FALSE(h.store->logoImage().isEmpty());
    EXPECT_EQ(h.store->look().logoRev, 1);

    QFile::remove(QString::fromStdString(logo)); // deleted by hand while closed
    h.open();
    EXPECT_TRUE(h.store->logoImage().isEmpty());
    EXPECT_EQ(h.store->look().logoRev, 0);
    // The repair has to reach the saved state too, or the next start would again find a revision
    // without a picture.
    h.store->flushWrites();
    EXPECT_EQ(load(h.file(), test::start).look.logoRev, 0);

    ASSERT_TRUE(test::chooseLogo(*h.store, picture(50, 50, "png")));
    h.store->clearLogo();
    h.store->flushWrites();
    EXPECT_TRUE(h.store->logoImage().isEmpty());
    EXPECT_EQ(h.store->look().logoRev, 0);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(logo)));
}

TEST(StoreRundown, ImportAppendsLinesWithoutTouchingTheTimer) {
    Harness h;
    Store& store = h.open();
    store.send(Command::start());
    TimerState before = store.state();
    QString path = h.dir.filePath(u"order.csv"_s);
    QFile csv(path);
    csv.open(QIODevice::WriteOnly);
    csv.write("Title,Time\r\nOpening,5\r\nKeynote,45:00\r\n");
    csv.close();
    EXPECT_EQ(h.importFile(path), u"Added 2 lines."_s);
    ASSERT_EQ(store.state().segments.size(), 2u);
    // 45:00 is read as minutes and seconds: 45 * 60 = 2700.
    EXPECT_EQ(store.state().segments[1].seconds, 2700);
    // The segments have changed, but rev has not, and the timer runs on without one of the new
    // lines becoming the current one.
    EXPECT_EQ(store.state().rev, before.rev);
    EXPECT_EQ(store.state().index, -1);
    EXPECT_TRUE(store.state().running);
    store.flushWrites();
    EXPECT_EQ(load(h.file(), test::start).state.segments.size(), 2u);

    EXPECT_EQ(h.importFile(h.dir.filePath(u"nothing.csv"_s)), u"That file could not be read."_s);
    QString out = h.dir.filePath(u"out.csv"_s);
    ASSERT_TRUE(store.exportRundown(out));
    // An export can be imported again. Lines equal to those already there are added all the same,
    // so 2 become 4.
    EXPECT_EQ(h.importFile(out), u"Added 2 lines."_s);
    EXPECT_EQ(store.state().segments.size(), 4u);

    // What the running order already holds counts: 4 lines plus 497 would pass 500.
    std::string many = "Title,Time\r\n";
    for (int i = 0; i < 497; ++i)
        many += "Line " + std::to_string(i) + ",5\r\n";
    QFile manyFile(h.dir.filePath(u"many.csv"_s));
    manyFile.open(QIODevice::WriteOnly);
    manyFile.write(many.data(), qsizetype(many.size()));
    manyFile.close();
    const TimerState four = store.state();
    EXPECT_EQ(h.importFile(manyFile.fileName()),
              u"A running order holds at most 500 lines, and that file would make it longer."_s);
    // The file is refused as a whole: the 496 lines that would still fit are not taken either.
    EXPECT_EQ(store.state(), four);
}

} // namespace
} // namespace velmora
