#pragma once

#include <QDateTime>
#include <QtGlobal>

#include <functional>
#include <limits>
#include <vector>

namespace lumora {

class Timer;

// The one source of time for the program. Everything that waits, ticks or stamps a record asks
// the clock it was handed; production uses RealClock, tests use VirtualClock.
//
// Timers follow window-timer rules rather than QTimer's: switching on a running timer keeps its
// countdown, an interval of 0 never ticks, a handler is never re-entered while it waits inside
// delay(), and ticks due at the same moment run in the order the timers were switched on.
class Clock {
public:
    virtual ~Clock();

    // Monotonic milliseconds; 64 bits, so it neither overflows nor wraps.
    virtual qint64 now() const = 0;
    // Local date and time.
    virtual QDateTime wallNow() const = 0;
    // The wall clock in milliseconds since 1970-01-01 00:00 UTC.
    virtual qint64 wallMSecs() const = 0;

    // The local date and time of day wallNow() gives, for texts written often: the clock labels
    // each second, a history row every few seconds. Asking the system for the local time checks
    // its time-zone file each time; here the offset from UTC is looked up once a minute, as a
    // zone changes its offset only on a whole minute. A new time zone of the system shows when
    // the minute turns.
    struct WallFields {
        QDate date;
        QTime time;
    };
    WallFields wallFields() const;
    // Waits at least ms milliseconds while timers, clicks and other events keep running.
    virtual void delay(qint64 ms) = 0;
    // Waits like delay(), but ends as soon as done() holds; true when it did. done() is asked at
    // the start, after every timer tick and whenever wake() is called, never in a busy loop.
    virtual bool delayUntil(qint64 ms, const std::function<bool()>& done) = 0;
    // Something a delayUntil() may be waiting for has happened: its condition is asked again.
    virtual void wake() {}

protected:
    friend class Timer;

    // The earliest due time among the armed timers, or -1 when none is armed.
    qint64 nextDue() const;
    // When to wake next so that no tick comes later than its due time plus its leeway, and ticks
    // with room to wait share one wake-up: the earliest of those latest moments, or -1 when no
    // timer is armed. Every tick due by then runs at that wake-up.
    qint64 nextWake() const;
    // Runs every timer tick due at or before upTo, earliest first; returns how many ran.
    int runDue(qint64 upTo);
    // Runs the single earliest tick due at or before upTo; false when none is due.
    bool runOneDue(qint64 upTo);
    // Called whenever the set of armed timers or their due times changed.
    virtual void scheduleChanged() {}

private:
    void arm(Timer* timer);
    void disarm(Timer* timer);

    std::vector<Timer*> armed_;
    quint64 nextSequence_ = 0;
    // The UTC minute the offset below was looked up for, and the offset in milliseconds.
    mutable qint64 offsetMinute_ = std::numeric_limits<qint64>::min();
    mutable qint64 offsetMs_ = 0;
};

}  // namespace lumora
