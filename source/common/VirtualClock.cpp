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

void VirtualClock::advance(qint64 ms) {
    if (ms < 0) return;
    advanceTo(now_ + ms);
}

void VirtualClock::advanceTo(qint64 target) {
    // Posted events (deferred deletes, queued calls) run as the real event loop would run them.
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
    for (;;) {
        const qint64 due = nextDue();
        if (due < 0 || due > target) break;
        if (due > now_) now_ = due;
        runOneDue(now_);
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
    }
    if (target > now_) now_ = target;
}

}  // namespace lumora
