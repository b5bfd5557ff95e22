#pragma once

#include "Clock.h"

namespace lumora {

// A clock for tests: time stands still until advance() moves it. advance() runs every due tick
// in time order; a delay() inside a handler advances the clock from inside, so a ten-minute
// countdown runs in microseconds and every run gives the same order of events.
class VirtualClock : public Clock {
public:
    explicit VirtualClock(QDateTime wallStart = QDateTime(QDate(2026, 3, 7), QTime(15, 5, 0)));

    qint64 now() const override { return now_; }
    QDateTime wallNow() const override;
    qint64 wallMSecs() const override;
    void delay(qint64 ms) override;
    bool delayUntil(qint64 ms, const std::function<bool()>& done) override;

    // Moves time forward by ms, running every tick that falls due on the way.
    void advance(qint64 ms);
    // Sets the wall clock; monotonic time is not touched.
    void setWallTime(const QDateTime& wall);

    // From now on ticks run when the real clock would wake for them: a tick with leeway waits
    // for the next wake-up of another timer if that comes in time (Clock::nextWake()), rather
    // than on its due time. wakeUps() counts the wake-ups from then on, the end of each delay()
    // among them, as the real clock wakes for those too.
    void wakeAsTheRealClock();
    int wakeUps() const { return wakeUps_; }

private:
    // Runs the ticks due up to target in time order; stops early, after a tick, once stop()
    // holds, and then returns true. endIsAWakeUp: the program waits for target itself (a delay).
    bool advanceTo(qint64 target, const std::function<bool()>& stop = {},
                   bool endIsAWakeUp = false);

    bool asTheRealClock_ = false;
    int wakeUps_ = 0;
    qint64 now_ = 0;
    QDateTime wallBase_;
    qint64 wallBaseAt_ = 0;
};

}  // namespace lumora
