#pragma once

#include "Clock.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <vector>

class QEventLoop;

namespace lumora {

// The production clock: monotonic time from QElapsedTimer, ticks driven by one precise QTimer
// that is always set for the next wake-up (Clock::nextWake()), waits in a nested event loop.
class RealClock : public QObject, public Clock {
    Q_OBJECT

public:
    explicit RealClock(QObject* parent = nullptr);

    qint64 now() const override;
    QDateTime wallNow() const override;
    qint64 wallMSecs() const override;
    void delay(qint64 ms) override;
    bool delayUntil(qint64 ms, const std::function<bool()>& done) override;
    void wake() override;

protected:
    void scheduleChanged() override;

private:
    void onWake();
    // Runs the event loop until target, or until done (when given) holds after a wake.
    bool waitLoop(qint64 target, const std::function<bool()>* done);

    QElapsedTimer elapsed_;
    QTimer wake_;
    std::vector<QEventLoop*> waiting_;  // the loops of the delayUntil() calls under way
    qint64 wakeDue_ = -1;  // the due time wake_ is set for
};

}  // namespace lumora
