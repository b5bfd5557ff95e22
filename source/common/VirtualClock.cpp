#include "VirtualClock.h"

#include <QCoreApplication>

namespace lumora {

VirtualClock::VirtualClock(QDateTime wallStart) : wallBase_(std::move(wallStart)) {}

QDateTime VirtualClock::wallNow() const { return wallBase_.addMSecs(now_ - wallBaseAt_); }

qint64 VirtualClock::wallMSecs() const {
    return wallBase_.toMSecsSinceEpoch() + (now_ - wallBaseAt_);
}

void VirtualClock::setWallTime(const QDateTime& wall) {
    wallBase_ = wall;
    wallBaseAt_ = now_;
}

void VirtualClock::wakeAsTheRealClock() {
    asTheRealClock_ = true;
    wakeUps_ = 0;
}

void VirtualClock::delay(qint64 ms) {
    if (ms <= 0) return;
    advanceTo(now_ + ms, {}, true);
}

bool VirtualClock::delayUntil(qint64 ms, const std::function<bool()>& done) {
    if (done()) return true;
    if (ms <= 0) return false;
    return advanceTo(now_ + ms, done, true);
}

void VirtualClock::advance(qint64 ms) {
    if (ms < 0) return;
    advanceTo(now_ + ms);
}

bool VirtualClock::advanceTo(qint64 target, const std::function<bool()>& stop,
                             bool endIsAWakeUp) {
    // Posted events (deferred deletes, queued calls) run as the real event loop would run them.
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
    for (;;) {
        const qint64 due = asTheRealClock_ ? nextWake() : nextDue();
        if (due < 0 || due > target) break;
        if (due > now_) {
            now_ = due;
            if (asTheRealClock_) ++wakeUps_;
        }
        // As the real clock, every tick due by this wake-up runs in it; else one at a time.
        do {
            if (!runOneDue(now_)) break;
            if (QCoreApplication::instance()) QCoreApplication::processEvents();
            if (stop && stop()) return true;
        } while (asTheRealClock_);
    }
    if (target > now_) {
        now_ = target;
        if (asTheRealClock_ && endIsAWakeUp) ++wakeUps_;
    }
    return stop && stop();
}

}  // namespace lumora
