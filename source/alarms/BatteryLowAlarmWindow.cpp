/*
 * Counts down to the battery-low shutdown and closes the AC-failure alarm when it starts. The
 * message and the duration come from the settings file at load, and the last tick unloads the
 * window before it hands over to the shutdown road.
 */
#include "BatteryLowAlarmWindow.h"

#include <QLabel>

#include "AlarmTimings.h"
#include "IniFile.h"
#include "MonitorContext.h"
#include "PowerAlarms.h"
#include "TextForms.h"
#include "Timer.h"

namespace lumora {

BatteryLowAlarmWindow::BatteryLowAlarmWindow(PowerAlarms& alarms, QWidget* owner)
    : AlarmWindow(alarms.context().clock, owner, QStringLiteral("frmLowBatteryAlarm"),
                  QSize(321, 255), QStringLiteral("Image1"), QStringLiteral("Image2")),
      alarms_(alarms) {
    message_ = addTextLabel(QStringLiteral("Label1"), 56);
    countdownText_ = addTextLabel(QStringLiteral("Label2"), 112);
    countdownText_->setText(QStringLiteral("ShutDown After..."));
    countdown_ = addTimer(QStringLiteral("Timer2"), kCountdownIntervalMs);
    connect(countdown_, &Timer::timeout, this, &BatteryLowAlarmWindow::countdownTick);
}

void BatteryLowAlarmWindow::load() {
    MonitorContext& ctx = alarms_.context();
    markLoaded();
    blinkTimer()->start();
    alarms_.acFailAlarmArmed() = true;
    alarms_.closeAcFailAlarm();
    showOnTop();
    message_->setText(ReadIni(ctx.iniPath(), "AlarmMessage", "BatteryLowMessage", ""));
    // The setting is in minutes: 2 is passed on as 120 seconds, from which the starting count is
    // worked out.
    secondsLeft_ = alarms_.batteryLowCountdownSeconds(
        readAlarmTiming(ctx.iniPath(), AlarmTiming::BatteryEndTime) * 60);
    countdown_->start();
}

void BatteryLowAlarmWindow::onUnload() {
    // Undoes what load() set, whichever path closes the window; hiding it with O K leaves the
    // value set.
    alarms_.acFailAlarmArmed() = false;
}

void BatteryLowAlarmWindow::countdownTick() {
    // The value shown is the one before this tick's step: 60, 59, ... 1.
    countdownText_->setText(QStringLiteral("System ShutDown After ") +
                            shortestDecimalText(secondsLeft_) + QStringLiteral("  Seconds"));
    secondsLeft_ -= 1;
    // At 1 the label shows 1, the count drops to 0 and the handover follows in the same tick.
    if (secondsLeft_ > 0) return;
    unload();
    alarms_.handOver(ShutdownForm::ManualOrBatteryLow);
}

}  // namespace lumora
