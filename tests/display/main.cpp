// The display tests run on the offscreen platform with the carried fonts, so text sizes and pixels
// do not depend on the fonts of the machine.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>

#include "display/face_layout.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const velmora::FaceFonts& fonts = velmora::FaceFonts::installed();
    if (fonts.rounded != QStringLiteral("Comfortaa") || fonts.standard != QStringLiteral("DejaVu Sans") ||
        fonts.mono != QStringLiteral("DejaVu Sans Mono") || fonts.serif != QStringLiteral("DejaVu Serif")) {
        std::fprintf(stderr, "The carried fonts were not all loaded.\n");
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
