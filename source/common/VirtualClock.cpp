#include "VirtualClock.h"

#include <QCoreApplication>

namespace lumora {

VirtualClock::VirtualClock(QDateTime wallStart) : wallBase_(std::move(wallStart)) {}

QDateTime VirtualClock::wallNow() const { return wallBase_.addMSecs(now_ - wallBaseAt_); }

void VirtualClock::setWallTime(const QDateTime& wall) {
    wallBase_ = wall;
    wallBaseAt_ = now_;
}

void VirtualClock::delay(qint64 ms) {
    if (ms <= 0) return;
    advanceTo(now_ + ms);
}

bool VirtualClock::delayUntil(qint64 ms, const std::function<bool()>& done) {
    if (done()) return true;
    if (ms <= 0) return false;
    return advanceTo(now_ + ms, done);
}

void VirtualClock::advance(qint64 ms) {
    if (ms < 0) return;
    advanceTo(now_ + ms);
}

bool VirtualClock::advanceTo(qint64 target, const std::function<bool()>& stop) {
    // Posted events (deferred deletes, queued calls) run as the real event loop would run them.
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
    for (;;) {
        const qint64 due = nextDue();
        if (due < 0 || due > target) break;
        if (due > now_) now_ = due;
        runOneDue(now_);
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
        if (stop && stop()) return true;
    }
    if (target > now_) now_ = target;
    return stop && stop();
}

}  // namespace lumora
