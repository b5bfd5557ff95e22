#pragma once

#include "AlarmWindow.h"

class QLabel;

namespace lumora {

class PowerAlarms;

// frmAlarmAcFail: the utility power has failed. It writes the outage's rows once, blinks and
// counts [AlarmMessage] BatteryTime minutes down; at zero it closes and hands the AC-failure
// command to the shutdown road. It has no cancel: O K only hides it for ShutAlarmTimeMessage
// seconds; the power coming back, a low battery or a change of link close it.
class AcFailAlarmWindow : public AlarmWindow {
    Q_OBJECT

public:
    static constexpr qint64 kCountdownIntervalMs = 1000;
    // How long the load waits before it writes the outage's rows.
    static constexpr qint64 kRowDelayMs = 1000;
    static const QString kFailedText;

    explicit AcFailAlarmWindow(PowerAlarms& alarms, QWidget* owner = nullptr);

    // Loads the window: it shows, starts blinking and counting, and writes the outage's rows.
    void load();
    double secondsLeft() const { return secondsLeft_; }

    QLabel* message() const { return message_; }
    QLabel* countdownText() const { return countdownText_; }
    Timer* reshowTimer() const { return reshow_; }
    Timer* countdownTimer() const { return countdown_; }

protected:
    void okClicked() override;

private:
    void countdownTick();
    void reshowTick();
    void setReshowInterval();
    void writeOutageRows();

    PowerAlarms& alarms_;
    QLabel* message_;
    QLabel* countdownText_;
    Timer* reshow_;
    Timer* countdown_;
    double secondsLeft_ = 0;
};

}  // namespace lumora
