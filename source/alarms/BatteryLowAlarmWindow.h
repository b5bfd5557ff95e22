#pragma once

#include "AlarmWindow.h"

class QLabel;

namespace lumora {

class PowerAlarms;

// frmLowBatteryAlarm: the UPS battery is low. It takes over from the AC-failure alarm (closes it)
// and counts [AlarmMessage] BatteryEndTime minutes down; at the end it closes and hands the
// battery-low command ("R9999": no restore time) to the shutdown road. O K only hides it; the
// status evaluation shows it again. It writes no records.
class BatteryLowAlarmWindow : public AlarmWindow {
    Q_OBJECT

public:
    static constexpr qint64 kCountdownIntervalMs = 1000;

    explicit BatteryLowAlarmWindow(PowerAlarms& alarms, QWidget* owner = nullptr);

    void load();
    double secondsLeft() const { return secondsLeft_; }
    QLabel* message() const { return message_; }
    QLabel* countdownText() const { return countdownText_; }
    Timer* countdownTimer() const { return countdown_; }

protected:
    void okClicked() override { hide(); }
    void onUnload() override;

private:
    void countdownTick();

    PowerAlarms& alarms_;
    QLabel* message_;
    QLabel* countdownText_;
    Timer* countdown_;
    double secondsLeft_ = 0;
};

}  // namespace lumora
