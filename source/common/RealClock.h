#pragma once

#include "Clock.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace lumora {

// The production clock: monotonic time from QElapsedTimer, ticks driven by one precise QTimer
// that is always set for the earliest due timer, waits in a nested event loop.
class RealClock : public QObject, public Clock {
    Q_OBJECT

public:
    explicit RealClock(QObject* parent = nullptr);

    qint64 now() const override;
    QDateTime wallNow() const override;
    void delay(qint64 ms) override;

protected:
    void scheduleChanged() override;

private:
    void onWake();

    QElapsedTimer elapsed_;
    QTimer wake_;
    qint64 wakeDue_ = -1;  // the due time wake_ is set for
};

}  // namespace lumora
