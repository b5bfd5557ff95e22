#pragma once

#include <QObject>
#include <QPointer>
#include <optional>

#include "AlarmFlags.h"
#include "AlarmWindows.h"
#include "RecordStores.h"
#include "ShutdownCommand.h"
#include "serial/SerialAlarmWindows.h"

namespace lumora {

class AcFailAlarmWindow;
class AcNormalNotice;
class BatteryLowAlarmWindow;
class ShutdownRoad;
class Timer;
struct MonitorContext;

// The power-alarm windows as the links see them: the AC-failure alarm, the AC-recovered notice
// and the battery-low alarm, opened and closed by the status evaluations and the link-loss
// routines, and the hand-over of an ended countdown to the shutdown road.
//
// Each alarm has one shared instance, opened without owner; the serial link's recovery notices
// are separate instances owned by the main window.
class PowerAlarms : public QObject, public AlarmWindows, public SerialAlarmWindows {
    Q_OBJECT

public:
    PowerAlarms(MonitorContext& context, ShutdownRoad& road, QWidget* mainForm);
    ~PowerAlarms() override;

    // Plugs the alarms and the road into the context the links use: the alarm windows, the road
    // itself and what a link loss or a link change does to a pending road.
    void attach();

    // What the USB status evaluation and the link-loss routines ask.
    void openAcFailAlarm() override;
    void closeAcFailAlarm() override;
    void showAcRecovered() override;
    void closeAcRecovered() override;
    void showBatteryLowAlarm() override;
    void closeBatteryLowAlarm() override;
    // The outage is over: its countdowns' ends are forgotten.
    void utilityPresent() override;
    // A UPS that stops answering is no reason to forget an outage: a running AC-failure or
    // battery-low countdown goes on, and the evaluation shows it again once the link is back.
    void closeAlarmsOnLinkLoss() override {}
    // A deliberate change of link closes both countdowns without a command, and lets the link
    // taken up raise a utility that is still failed again (the serial latches are cleared). The
    // outage keeps its deadlines: the alarm raised again counts down what is left of them.
    void closeAlarmsOnLinkSwitch() override;
    // The USB status poll reports no self-test running: handed to the self-test windows.
    void selfTestNotRunning() override {
        if (selfTestNotRunning_) selfTestNotRunning_();
    }
    void setSelfTestNotRunning(std::function<void()> handler) {
        selfTestNotRunning_ = std::move(handler);
    }

    // The serial link's recovery notice: a new instance owned by the main window each time.
    void openAcRecoveredNotice() override;
    bool acFailAlarmLoaded() const override { return isAcFailOpen(); }
    AcNormalNotice* openAcRecoveredNotice(QWidget* owner);

    AcFailAlarmWindow* acFailWindow() const;
    AcNormalNotice* acRecoveredNotice() const;
    BatteryLowAlarmWindow* batteryLowWindow() const;
    // The AC-failure window is loaded, shown or hidden by its own button.
    bool isAcFailOpen() const;

    AlarmFlags& flags() { return flags_; }
    // The serial link's latch: while it is set, no new AC-failure delay is armed. Every countdown
    // end, O K on the AC-failure alarm and the battery-low alarm's load set it; the battery-low
    // alarm's close clears it.
    bool& acFailAlarmArmed();
    MonitorContext& context() { return ctx_; }

    // The seconds a countdown window that loads now counts down. One outage has one deadline:
    // the AC-failure countdown keeps the end it got when it first started, and so does the
    // battery-low countdown while the utility stays failed; a window counts to the earlier of
    // the two ends the outage has. A countdown that starts afresh counts fullSeconds.
    double acFailCountdownSeconds(double fullSeconds);
    double batteryLowCountdownSeconds(double fullSeconds);

    // The history values of the link in use, in the form its records use.
    HistoryValues linkHistoryValues() const;

    // The AC-failure delays of both links (the main window's T_acfail and Timer2) stop.
    void stopAlarmDelays();
    // An alarm's countdown has ended: the command of its form goes to the shutdown road.
    void handOver(ShutdownForm form);

private:
    Timer* mainTimer(const char* name) const;
    // USB: a battery-low alarm that ends while the utility is still failed must not leave the
    // outage without an alarm: the AC-failure delay starts again.
    void rearmUsbAcFailAlarm();

    double countdownSeconds(std::optional<qint64>& own, const std::optional<qint64>& other,
                            double fullSeconds);

    MonitorContext& ctx_;
    ShutdownRoad& road_;
    QPointer<QWidget> mainForm_;
    AlarmFlags flags_;
    // The ends (clock milliseconds) of this outage's countdowns once they have started.
    std::optional<qint64> acFailEnd_;
    std::optional<qint64> batteryLowEnd_;
    QPointer<AcFailAlarmWindow> acFail_;
    QPointer<AcNormalNotice> acNormal_;
    QPointer<BatteryLowAlarmWindow> batteryLow_;
    std::function<void()> selfTestNotRunning_;
};

}  // namespace lumora
