/*
 * Turns the live values of the last status reply into panel changes, alarm windows, records and
 * timer switching. evaluate() draws the values, then battery() and utility() compare the reply's
 * bits with latches kept in SerialLinkState, so that a condition lasting over many replies is
 * recorded and raised once. A utility failure arms Timer2, whose tick opens the alarm; a reply
 * with power present stops it and clears the latches. The reply must already be cut into the state
 * when evaluate() runs, while chooseScheduleCheck() goes by the settings alone.
 */
#include "SerialStatusEvaluation.h"

#include <QAction>
#include <QToolButton>
#include <cmath>
#include <limits>

#include "AlarmTimings.h"
#include "AlarmWindows.h"
#include "HistorySampler.h"
#include "IniFile.h"
#include "LiveDisplay.h"
#include "LiveStatusPanel.h"
#include "MainForm.h"
#include "Meter.h"
#include "MonitorContext.h"
#include "MonitorState.h"
#include "RecordStores.h"
#include "SerialAlarmWindows.h"
#include "SerialDisplay.h"
#include "TextForms.h"
#include "Timer.h"

namespace lumora {

SerialStatusEvaluation::SerialStatusEvaluation(MonitorContext& context, MainForm& form)
    : QObject(&form), ctx_(context), form_(form) {
    setObjectName(QStringLiteral("SerialStatusEvaluation"));
    const auto makeTimer = [&](const char* name, qint64 interval) {
        return namedTimer(ctx_.clock, QString::fromLatin1(name), interval, &form);
    };
    // No interval until the first outage arms it: switched on before that, it never ticks.
    timer2_ = makeTimer("Timer2", 0);
    // What the schedule checks do is the schedules' business; they are switched from here.
    everyTime_ = makeTimer("SchemaEveryTime", kScheduleCheckIntervalMs);
    specialTime_ = makeTimer("SchemaSpecialTime", kScheduleCheckIntervalMs);
    connect(timer2_, &Timer::timeout, this, &SerialStatusEvaluation::acFailDelayTick);
}

AlarmWindows& SerialStatusEvaluation::alarms(const MonitorContext& context) {
    static AlarmWindows none;
    return context.alarms ? *context.alarms : none;
}

// The cast gives null both when there are no windows and when those present lack the serial
// interface; either way the do-nothing set answers.
SerialAlarmWindows& SerialStatusEvaluation::serialAlarms(const MonitorContext& context) {
    static SerialAlarmWindows none;
    auto* serial = dynamic_cast<SerialAlarmWindows*>(context.alarms);
    return serial ? *serial : none;
}

// An item the main window does not have is passed over.
void SerialStatusEvaluation::setSelfTestCommands(MainForm& form, bool enabled) {
    if (QToolButton* image = form.image(QStringLiteral("selftest"))) image->setEnabled(enabled);
    for (const char* name : {"MnuSelfTest", "MnuEspeTimeTest", "MnuTestLowVoltage"})
        if (QAction* item = form.action(QString::fromLatin1(name))) item->setEnabled(enabled);
}

void SerialStatusEvaluation::evaluate(const IniSnapshot& settings) {
    SerialLinkState& s = ctx_.state.serial;
    LiveStatusPanel& panel = *form_.panel();
    const SerialUpsStatus& v = s.status;

    // A delay armed for an earlier outage and interrupted (by a link loss) runs again.
    if (!s.AcFailAlarmRaised) timer2_->start();

    SerialDisplay::showTopology(panel, v.OffLineBit);
    SerialDisplay::showHealth(panel, v.UpsFaultBit);

    // Comes before utility(), which hands lowVoltageRange to the meters. A rated voltage that
    // gives no scale leaves the earlier range in force.
    if (const auto scale = LiveDisplay::scaleForRatedVoltage(s.rating.RatedVoltage)) {
        LiveDisplay::applyVoltageScale(panel, *scale);
        ctx_.state.lowVoltageRange = *scale == LiveDisplay::VoltageScale::Low;
    }

    SerialDisplay::showIdentity(panel, s.identity, s.rating, s.identified);
    SerialDisplay::showValueLabels(panel, v);

    // A reading above the meter's range would be refused; the meter then shows 70 instead.
    if (v.SerialTemperature > 70) panel.temperature.bar->setValue(70);

    if (ctx_.state.historyEnabled && sampler_)
        sampler_->arm(settings.value("DataRecord", "HistoryTimerDelay", ""));

    battery(s);
    SerialDisplay::showRegulation(panel, v.BypassBit);
    utility(s);
}

void SerialStatusEvaluation::battery(SerialLinkState& s) {
    LiveStatusPanel& panel = *form_.panel();
    RecordStores& records = ctx_.records;
    if (s.status.BatteryLowBit == 0) {
        if (s.BatteryLowAlarmed) {
            // The episode is over: once, the window goes and the recovery is on file.
            alarms(ctx_).closeBatteryLowAlarm();
            records.AppendEventRow(QStringLiteral("Battery Low Recovered"));
            records.WriteHistoryRow(SerialDisplay::historyValues(s.status),
                                    QStringLiteral("Battery Low Recovered"),
                                    HistoryPlacement::ThroughRing);
        }
        s.BatteryLowAlarmed = false;
        LiveDisplay::applyBatteryPictures(panel, false);
    } else if (s.status.BatteryLowBit == 1) {
        LiveDisplay::applyBatteryPictures(panel, true);
        // The latch makes an episode out of repeated bits: replies with 0, 1, 1, 0 write one
        // "Battery Low" row, count once for the month record and write one recovery row.
        if (!s.BatteryLowAlarmed) {
            // A new episode: the window, its rows and the day's count, once.
            s.BatteryLowAlarmed = true;
            alarms(ctx_).showBatteryLowAlarm();
            records.AppendEventRow(QStringLiteral("Battery Low"));
            records.WriteHistoryRow(SerialDisplay::historyValues(s.status),
                                    QStringLiteral("Battery Low"), HistoryPlacement::ThroughRing);
            records.AddMonthRecord(QStringLiteral("Battery Low"));
        }
    }
}

// The failure branch returns early, so everything after it runs on each reply with power present,
// not just on the first one after an outage.
void SerialStatusEvaluation::utility(SerialLinkState& s) {
    LiveStatusPanel& panel = *form_.panel();
    const bool failed = s.status.AcFailBit == 1;
    LiveDisplay::applyUtilityPictures(panel, failed);
    setSelfTestCommands(form_, !failed);
    if (failed) {
        if (!s.AcFailCounted) {
            s.AcFailCounted = true;
            ctx_.records.AddMonthRecord(QStringLiteral("AC Fail"));
        }
        SerialDisplay::showMeters(panel, s.status, true, ctx_.state.lowVoltageRange);
        // Other windows can set this latch too, which keeps the delay from being armed for the
        // present outage.
        if (!s.AcFailAlarmArmed) armAcFailDelay();
        return;
    }
    // Also takes back the start that evaluate() may have made before the AC bit was looked at.
    timer2_->stop();
    s.AcFailCounted = false;
    SerialDisplay::showMeters(panel, s.status, false, ctx_.state.lowVoltageRange);
    // The USB link's delay is found by its name under the main window; left running, it could
    // still open the failure alarm although power is present.
    if (auto* usbDelay = form_.child<Timer>(QStringLiteral("T_acfail"))) usbDelay->stop();
    alarms(ctx_).utilityPresent();
    alarms(ctx_).closeAcFailAlarm();
    // The latch is set when the delay is armed, not when the alarm opens. With a 5 s delay, an
    // outage seen for 3 s opens no alarm but still gets its recovery notice.
    if (s.AcFailAlarmRaised) {
        s.AcFailAlarmRaised = false;
        serialAlarms(ctx_).openAcRecoveredNotice();
    }
    s.AcFailAlarmArmed = false;
}

void SerialStatusEvaluation::armAcFailDelay() {
    SerialLinkState& s = ctx_.state.serial;
    // A missing, empty or zero delay is the first-run 5 s: a delay timer without an interval
    // would never raise the alarm for this outage. A value no timer can take leaves the last one.
    const double ms = readAlarmTiming(ctx_.iniPath(), AlarmTiming::CutACTimeMessage) * 1000.0;
    // The setting is in seconds: 5 becomes 5000 ms. The upper limit is 2147483647 ms, a little
    // under 25 days.
    if (std::isfinite(ms) && ms <= double(std::numeric_limits<int>::max()))
        timer2_->setInterval(roundHalfEven(ms));
    // Both latches are needed: the first keeps evaluate() from starting Timer2 again on the next
    // reply, the second keeps utility() from arming it again.
    s.AcFailAlarmRaised = true;
    s.AcFailAlarmArmed = true;
    timer2_->start();
}

// Stopping the timer makes the delay fire once per arming; the latches stay set until utility()
// sees power again.
void SerialStatusEvaluation::acFailDelayTick() {
    alarms(ctx_).closeAcRecovered();
    alarms(ctx_).openAcFailAlarm();
    timer2_->stop();
}

void SerialStatusEvaluation::chooseScheduleCheck(const IniSnapshot& settings) {
    // Any number other than 0 counts as set, not just 1.
    const auto set = [&](const char* key) {
        return numericValue(settings.value("Schema", QString::fromLatin1(key), "")) != 0;
    };
    // Each branch stops the other check, so the two do not run side by side after a choice.
    if (set("SchemaSpecialShutFlag")) {
        specialTime_->start();
        everyTime_->stop();
    } else if (set("SchemaEveryShutFlag")) {
        everyTime_->start();
        specialTime_->stop();
    }
}

// The latches in SerialLinkState are left as they are.
void SerialStatusEvaluation::stopTimers() {
    timer2_->stop();
    everyTime_->stop();
    specialTime_->stop();
}

}  // namespace lumora
