/*
 * Keeps the list of armed timers, picks the next one to run and works out the local time from a
 * cached UTC offset. The list holds plain pointers, so a timer must be disarmed before it is
 * destroyed. Its armed_ flag changes together with its place in the list, which keeps it from
 * being listed twice.
 */
#include "Clock.h"

#include "Timer.h"

#include <algorithm>

namespace lumora {

Clock::~Clock() {
    for (Timer* t : armed_) t->armed_ = false;
}

void Clock::arm(Timer* timer) {
    if (!timer->armed_) {
        timer->armed_ = true;
        armed_.push_back(timer);
    }
    // Reported for a timer already armed as well, since its due time may have changed.
    scheduleChanged();
}

void Clock::disarm(Timer* timer) {
    if (timer->armed_) {
        timer->armed_ = false;
        armed_.erase(std::remove(armed_.begin(), armed_.end(), timer), armed_.end());
    }
    scheduleChanged();
}

qint64 Clock::nextDue() const {
    qint64 best = -1;
    for (const Timer* t : armed_) {
        if (best < 0 || t->due_ < best) best = t->due_;
    }
    return best;
}

qint64 Clock::nextWake() const {
    qint64 best = -1;
    for (const Timer* t : armed_) {
        // With one timer due at 1000 with leeway 500 and another at 1200 with none, the wake-up is
        // at 1200 and serves both.
        const qint64 latest = t->due_ + t->leeway_;
        if (best < 0 || latest < best) best = latest;
    }
    return best;
}

bool Clock::runOneDue(qint64 upTo) {
    Timer* next = nullptr;
    for (Timer* t : armed_) {
        if (t->due_ > upTo) continue;
        if (!next || t->due_ < next->due_ ||
            (t->due_ == next->due_ && t->sequence_ < next->sequence_)) {
            next = t;
        }
    }
    if (!next) return false;
    // Fired only after the loop, because a handler may arm or disarm timers and so change armed_.
    next->fire();
    return true;
}

Clock::WallFields Clock::wallFields() const {
    constexpr qint64 kMinuteMs = 60'000;
    constexpr qint64 kDayMs = 86'400'000;
    constexpr qint64 kJulianDayOf1970 = 2'440'588;
    // Rounded down, so that times before 1970 fall in the right minute and day.
    const auto floorDiv = [](qint64 a, qint64 b) { return a / b - (a % b < 0 ? 1 : 0); };
    const qint64 utc = wallMSecs();
    // For -1 ms this gives minute -1, where plain division would give 0.
    const qint64 minute = floorDiv(utc, kMinuteMs);
    if (minute != offsetMinute_) {
        offsetMs_ = qint64(QDateTime::fromMSecsSinceEpoch(utc).offsetFromUtc()) * 1000;
        offsetMinute_ = minute;
    }
    const qint64 local = utc + offsetMs_;
    const qint64 day = floorDiv(local, kDayMs);
    return {QDate::fromJulianDay(kJulianDayOf1970 + day),
            QTime::fromMSecsSinceStartOfDay(int(local - day * kDayMs))};
}

int Clock::runDue(qint64 upTo) {
    int ran = 0;
    while (runOneDue(upTo)) ++ran;
    return ran;
}

}  // namespace lumora
