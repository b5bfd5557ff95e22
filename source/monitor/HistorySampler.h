#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "RecordStores.h"

namespace lumora {

class Clock;
class Timer;

// "1" (any text whose number is exactly 1) switches periodic history samples on; an empty,
// missing, non-numeric or other value leaves them off.
bool historyEnabledFromIni(const QString& text);

// The periodic history sample: its timer `TimerRecord` is off and without an interval until the
// status evaluation arms it after an accepted status reply. Each tick writes the current values
// through the ring with no Status, while recording is on; with recording off it ticks and writes
// nothing, so switching recording on again takes effect at the next tick.
class HistorySampler : public QObject {
    Q_OBJECT

public:
    HistorySampler(Clock& clock, RecordStores& stores, std::function<bool()> recordingOn,
                   std::function<HistoryValues()> currentValues, QObject* parent = nullptr);

    static constexpr qint64 kShortestIntervalMs = 1000;
    // How late a sample may be taken, so that it shares a wake-up with the poll or the window's
    // clock: a second, or half the interval when that is shorter.
    static constexpr qint64 kMostLeewayMs = 1000;

    // Interval = the number of [DataRecord] HistoryTimerDelay seconds; switches the timer on.
    // An unchanged interval keeps the running countdown, so samples keep their pace however
    // often status replies come. Empty, missing or 0 gives no interval and no ticks; a value
    // above 0 and below one second counts as one second.
    void arm(const QString& historyTimerDelayText);
    void disarm();

    Timer& timer() const { return *timer_; }

private:
    void sample();

    RecordStores& stores_;
    std::function<bool()> recordingOn_;
    std::function<HistoryValues()> currentValues_;
    Timer* timer_;
};

}  // namespace lumora
