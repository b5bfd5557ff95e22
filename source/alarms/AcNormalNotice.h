#pragma once

#include "AlarmWindow.h"

class QLabel;

namespace lumora {

class PowerAlarms;

// frmAlarmAcNormal: the utility power is back. Its load cancels the AC-failure alarm (both alarm
// delays stop, the alarm window closes) and writes "AC Recovered!" once per recovery, only when
// the alarm window has opened since the last recovery. It closes itself on the 9th tick of 700 ms
// or on O K. A shutdown road already under way is not touched.
class AcNormalNotice : public AlarmWindow {
    Q_OBJECT

public:
    static constexpr qint64 kCloseTickMs = 700;
    static constexpr int kTicksBeforeClose = 8;
    static const QString kRecoveredText;

    explicit AcNormalNotice(PowerAlarms& alarms, QWidget* owner = nullptr);

    void load();
    QLabel* message() const { return message_; }

protected:
    void okClicked() override { unload(); }

private:
    void closeTick();

    PowerAlarms& alarms_;
    QLabel* message_;
    Timer* closeTimer_;
    int ticks_ = 0;
};

}  // namespace lumora
