#include "Timer.h"

#include "Clock.h"

namespace lumora {

Timer::Timer(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

Timer::Timer(Clock& clock, qint64 intervalMs, QObject* parent) : Timer(clock, parent) {
    interval_ = intervalMs;
}

Timer::~Timer() {
    *alive_ = false;
    if (armed_) clock_.disarm(this);
}

void Timer::setInterval(qint64 ms) {
    if (ms == interval_) return;
    interval_ = ms;
    if (enabled_) {
        due_ = clock_.now() + interval_;
        rearm();
    }
}

void Timer::setEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    if (on) {
        sequence_ = ++clock_.nextSequence_;
        due_ = clock_.now() + interval_;
    }
    rearm();
}

void Timer::rearm() {
    if (ticking())
        clock_.arm(this);
    else if (armed_)
        clock_.disarm(this);
}

void Timer::fire() {
    // The next tick is one interval after this one; a timer that fell behind (a long handler
    // elsewhere) does not catch up with a burst of ticks.
    const qint64 now = clock_.now();
    due_ += interval_;
    if (due_ <= now) due_ = now + interval_;
    clock_.scheduleChanged();
    if (inHandler_) return;  // the handler is still waiting inside delay(): skip this tick

    std::shared_ptr<bool> alive = alive_;
    inHandler_ = true;
    Q_EMIT timeout();
    if (*alive) inHandler_ = false;
}

Timer* namedTimer(Clock& clock, const QString& name, qint64 intervalMs, QObject* parent) {
    auto* timer = new Timer(clock, intervalMs, parent);
    timer->setObjectName(name);
    return timer;
}

}  // namespace lumora
