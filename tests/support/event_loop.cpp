/*
 * Waits through QTest, which takes its times as int milliseconds.
 */
#include "support/event_loop.h"

#include <algorithm>

#include <QTest>

namespace velmora::test {

namespace {
int milliseconds(std::chrono::milliseconds time) {
    // A negative time becomes 0 and one longer than a day 86,400,000, so the cast cannot overflow.
    return int(std::clamp<std::chrono::milliseconds::rep>(time.count(), 0, 24 * 3600 * 1000));
}
} // namespace

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return QTest::qWaitFor(done, milliseconds(limit));
}

void pumpFor(std::chrono::milliseconds time) {
    QTest::qWait(milliseconds(time));
}

} // namespace velmora::test
