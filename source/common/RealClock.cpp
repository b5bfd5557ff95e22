#include "RealClock.h"

#include <QEventLoop>

namespace lumora {

RealClock::RealClock(QObject* parent) : QObject(parent) {
    elapsed_.start();
    wake_.setSingleShot(true);
    wake_.setTimerType(Qt::PreciseTimer);
    connect(&wake_, &QTimer::timeout, this, &RealClock::onWake);
}

qint64 RealClock::now() const { return elapsed_.elapsed(); }

QDateTime RealClock::wallNow() const { return QDateTime::currentDateTime(); }

void RealClock::delay(qint64 ms) {
    if (ms <= 0) return;
    const qint64 target = now() + ms;
    QEventLoop loop;
    QTimer done;
    done.setSingleShot(true);
    done.setTimerType(Qt::PreciseTimer);
    connect(&done, &QTimer::timeout, &loop, &QEventLoop::quit);
    // A precise timer may fire a hair early; loop until the full wait has passed.
    while (now() < target) {
        done.start(std::chrono::milliseconds(target - now()));
        loop.exec();
    }
}

void RealClock::scheduleChanged() {
    const qint64 due = nextDue();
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
}

}  // namespace lumora
