#pragma once

#include <QObject>

#include <memory>

namespace lumora {

class Clock;

// A periodic tick with window-timer semantics (see Clock). The handler is whatever is connected
// to timeout(); it runs on the program's one thread.
class Timer : public QObject {
    Q_OBJECT

public:
    explicit Timer(Clock& clock, QObject* parent = nullptr);
    Timer(Clock& clock, qint64 intervalMs, QObject* parent = nullptr);
    ~Timer() override;

    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Changing the interval of a running timer restarts its countdown; the same value changes
    // nothing. 0 (or less) means the timer never ticks, even while switched on.
    void setInterval(qint64 ms);
    qint64 interval() const { return interval_; }

    // Switching on a timer that is already on keeps its countdown.
    void setEnabled(bool on);
    bool isEnabled() const { return enabled_; }
    void start() { setEnabled(true); }
    void stop() { setEnabled(false); }

    // How late a tick may come, so that it shares a wake-up with another timer's tick rather
    // than waking the program on its own: the clock runs it at its due time or up to ms later,
    // never earlier, and the following ticks keep the timer's own period. 0 (the default): on
    // time. Only the real clock makes use of it; see Clock::nextWake().
    void setLeeway(qint64 ms) { leeway_ = ms > 0 ? ms : 0; }
    qint64 leeway() const { return leeway_; }

    // True while the handler of this timer runs (possibly waiting inside delay()).
    bool isInHandler() const { return inHandler_; }

Q_SIGNALS:
    void timeout();

private:
    friend class Clock;

    bool ticking() const { return enabled_ && interval_ > 0; }
    void rearm();
    void fire();

    Clock& clock_;
    qint64 interval_ = 0;
    bool enabled_ = false;
    bool inHandler_ = false;
    bool armed_ = false;
    qint64 due_ = 0;
    qint64 leeway_ = 0;
    quint64 sequence_ = 0;  // order of switching on, for ticks due at the same moment
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A timer owned by parent and known by name, as the windows' timers are found by tests and by
// the windows that switch them.
Timer* namedTimer(Clock& clock, const QString& name, qint64 intervalMs, QObject* parent);

}  // namespace lumora
