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
    next->fire();
    return true;
}

int Clock::runDue(qint64 upTo) {
    int ran = 0;
    while (runOneDue(upTo)) ++ran;
    return ran;
}

}  // namespace lumora
