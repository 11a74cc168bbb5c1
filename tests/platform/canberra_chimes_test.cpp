#include "platform/canberra_chimes.h"

#include <chrono>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QString>

namespace velmora {
namespace {

using namespace std::chrono_literals;

TEST(CanberraChimes, EachChimeIsADistinctSoundOfTheFreedesktopTheme) {
    const std::string warning = chimeEventId(ChimeSound::warning);
    const std::string final = chimeEventId(ChimeSound::final);
    EXPECT_NE(warning, final);
    for (const std::string& id : {warning, final}) {
        const QString file =
            QStringLiteral("sounds/freedesktop/stereo/%1.oga").arg(QString::fromStdString(id));
        EXPECT_FALSE(QStandardPaths::locate(QStandardPaths::GenericDataLocation, file).isEmpty()) << id;
    }
}

// main() leaves canberra no sound server and no device to play on.
TEST(CanberraChimes, PlayingWithoutAnAudioDeviceReturnsAtOnceAndShutsDown) {
    QElapsedTimer clock;
    clock.start();
    {
        CanberraChimes chimes;
        chimes.play(ChimeSound::warning);
        chimes.play(ChimeSound::final);
        EXPECT_LT(clock.elapsed(), 1000);
        // Give the worker time to reach canberra before it is stopped.
        std::this_thread::sleep_for(300ms);
    }
    EXPECT_LT(clock.elapsed(), 10000);
}

TEST(CanberraChimes, ABurstOfChimesDoesNotWaitForTheSoundSystem) {
    CanberraChimes chimes;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 200; ++i)
        chimes.play(i % 2 == 0 ? ChimeSound::warning : ChimeSound::final);
    EXPECT_LT(clock.elapsed(), 1000);
}

int threadsOfThisProcess() {
    return int(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                             std::filesystem::directory_iterator()));
}

TEST(CanberraChimes, FactoryMakesAPlayerThatNeverPlayedIsFreeToDrop) {
    const int before = threadsOfThisProcess();
    std::unique_ptr<ChimePlayer> chimes = makeChimes();
    EXPECT_NE(dynamic_cast<CanberraChimes*>(chimes.get()), nullptr) << "the chimes play through canberra";
    // Until the first chime nothing runs: no worker to start, none to stop when it is dropped.
    EXPECT_EQ(threadsOfThisProcess(), before);
    chimes.reset();
    EXPECT_EQ(threadsOfThisProcess(), before);
}

} // namespace
} // namespace velmora
