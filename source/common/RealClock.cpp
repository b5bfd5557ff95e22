#include "RealClock.h"

#include <QEventLoop>

#include <algorithm>

namespace lumora {

RealClock::RealClock(QObject* parent) : QObject(parent) {
    elapsed_.start();
    wake_.setSingleShot(true);
    wake_.setTimerType(Qt::PreciseTimer);
    connect(&wake_, &QTimer::timeout, this, &RealClock::onWake);
}

qint64 RealClock::now() const { return elapsed_.elapsed(); }

QDateTime RealClock::wallNow() const { return QDateTime::currentDateTime(); }

qint64 RealClock::wallMSecs() const { return QDateTime::currentMSecsSinceEpoch(); }

void RealClock::delay(qint64 ms) {
    if (ms <= 0) return;
    waitLoop(now() + ms, nullptr);
}

bool RealClock::delayUntil(qint64 ms, const std::function<bool()>& done) {
    if (done()) return true;
    if (ms <= 0) return false;
    return waitLoop(now() + ms, &done);
}

bool RealClock::waitLoop(qint64 target, const std::function<bool()>* done) {
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    bound.setTimerType(Qt::PreciseTimer);
    connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Only a wait with a condition is woken; a plain delay runs its full time.
    if (done) waiting_.push_back(&loop);
    bool met = false;
    // A precise timer may fire a hair early; loop until the full wait has passed.
    while (!met && now() < target) {
        bound.start(std::chrono::milliseconds(target - now()));
        loop.exec();
        met = done && (*done)();
    }
    if (done) waiting_.erase(std::find(waiting_.begin(), waiting_.end(), &loop));
    return met;
}

void RealClock::wake() {
    // Every wait under way asks its condition again; one that is not met waits on.
    for (QEventLoop* loop : waiting_) loop->quit();
}

void RealClock::scheduleChanged() {
    // A tick with leeway waits for the next wake-up of another timer when that comes in time.
    const qint64 due = nextWake();
    if (due < 0) {
        wake_.stop();
        return;
    }
    // Every tick and every switch of a timer asks again; a wake-up already set for that moment
    // stays as it is.
    if (wake_.isActive() && due == wakeDue_) return;
    wakeDue_ = due;
    wake_.start(std::chrono::milliseconds(std::max<qint64>(0, due - now())));
}

void RealClock::onWake() {
    // Each tick reprograms the wake-up before its handler runs, so a handler that waits in
    // delay() still lets the other timers tick through a nested wake-up.
    runDue(now());
    scheduleChanged();
    // A tick may have changed what a wait is waiting for.
    wake();
}

}  // namespace lumora
