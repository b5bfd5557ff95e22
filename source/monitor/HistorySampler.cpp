#include "HistorySampler.h"

#include <algorithm>
#include <limits>

#include "TextForms.h"
#include "Timer.h"

namespace lumora {

bool historyEnabledFromIni(const QString& text) {
    bool isNumber = false;
    const double value = text.trimmed().toDouble(&isNumber);
    return isNumber && value == 1.0;
}

HistorySampler::HistorySampler(Clock& clock, RecordStores& stores,
                               std::function<bool()> recordingOn,
                               std::function<HistoryValues()> currentValues, QObject* parent)
    : QObject(parent),
      stores_(stores),
      recordingOn_(std::move(recordingOn)),
      currentValues_(std::move(currentValues)),
      timer_(new Timer(clock, this)) {
    timer_->setObjectName(QStringLiteral("TimerRecord"));
    connect(timer_, &Timer::timeout, this, &HistorySampler::sample);
}

void HistorySampler::arm(const QString& historyTimerDelayText) {
    const double seconds = numericValue(historyTimerDelayText);
    qint64 ms = roundHalfEven(seconds * 1000.0);
    // A typed value is stored unchecked; a negative one means no ticks, and a huge one is held
    // at about 24 days so that the timer's due time cannot overflow. A fraction of a second
    // counts as one second: each sample is a committed write.
    if (seconds > 0 && seconds < 1) ms = kShortestIntervalMs;
    if (ms < 0) ms = 0;
    ms = std::min<qint64>(ms, std::numeric_limits<int>::max());
    timer_->setInterval(ms);
    timer_->setLeeway(std::min(kMostLeewayMs, ms / 2));
    timer_->setEnabled(true);
}

void HistorySampler::disarm() {
    timer_->setEnabled(false);
}

void HistorySampler::sample() {
    if (!recordingOn_ || !recordingOn_()) return;
    if (!currentValues_) return;
    stores_.WriteHistoryRow(currentValues_(), QString(), HistoryPlacement::ThroughRing);
}

}  // namespace lumora
