// The display tests run on the offscreen platform with the bundled rounded font, so text sizes
// and pixels do not depend on the fonts of the machine.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Comfortaa-Bold.ttf")) < 0) {
        std::fprintf(stderr, "The bundled font could not be loaded.\n");
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
