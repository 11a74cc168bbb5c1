// QtDBus needs an application object; the tests drive its event loop by hand.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QtGlobal>

int main(int argc, char** argv) {
    // Chimes must neither sound on a developer's desk nor start a sound server: canberra is pointed at
    // a sound server and a device that do not exist, before any other thread runs.
    qputenv("PULSE_SERVER", "unix:/nonexistent/velmora-tests/pulse");
    qputenv("CANBERRA_DEVICE", "velmora-tests-no-device");
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
