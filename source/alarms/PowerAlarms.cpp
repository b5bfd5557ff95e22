#include "PowerAlarms.h"

#include <QWidget>
#include <algorithm>

#include "AcFailAlarmWindow.h"
#include "AcNormalNotice.h"
#include "AlarmTimings.h"
#include "BatteryLowAlarmWindow.h"
#include "IniFile.h"
#include "MonitorContext.h"
#include "MonitorState.h"
#include "ShutdownRoad.h"
#include "TextForms.h"
#include "Timer.h"
#include "serial/SerialDisplay.h"

namespace lumora {

namespace {

template <class Window>
bool loaded(const QPointer<Window>& w) {
    return w && w->isLoaded();
}

template <class Window>
void closeIfLoaded(const QPointer<Window>& w) {
    if (loaded(w)) w->unload();
}

}  // namespace

PowerAlarms::PowerAlarms(MonitorContext& context, ShutdownRoad& road, QWidget* mainForm)
    : QObject(mainForm), ctx_(context), road_(road), mainForm_(mainForm) {
    setObjectName(QStringLiteral("PowerAlarms"));
    // Every countdown end, whoever built the command, keeps the serial link from arming a new
    // AC-failure delay for this outage.
    connect(&road_, &ShutdownRoad::countdownEnded, this, [this] { acFailAlarmArmed() = true; });
}

PowerAlarms::~PowerAlarms() = default;

void PowerAlarms::attach() {
    ctx_.alarms = this;
    ctx_.road = &road_;
    ShutdownRoad* road = &road_;
    ctx_.stopShutdownRoad = [road](MonitorContext::RoadStop why) {
        // Once a countdown has ended the closer is already closing the user's applications: a
        // UPS that stops answering must not leave the computer running without them.
        if (why == MonitorContext::RoadStop::LinkLost)
            road->onLinkLost();
        else
            road->cancelForLinkChange();
    };
}

AcFailAlarmWindow* PowerAlarms::acFailWindow() const {
    return loaded(acFail_) ? acFail_ : nullptr;
}

AcNormalNotice* PowerAlarms::acRecoveredNotice() const {
    return loaded(acNormal_) ? acNormal_ : nullptr;
}

BatteryLowAlarmWindow* PowerAlarms::batteryLowWindow() const {
    return loaded(batteryLow_) ? batteryLow_ : nullptr;
}

bool PowerAlarms::isAcFailOpen() const {
    return loaded(acFail_);
}

void PowerAlarms::openAcFailAlarm() {
    if (loaded(acFail_)) {
        acFail_->show();
        return;
    }
    acFail_ = new AcFailAlarmWindow(*this);
    acFail_->load();
}

void PowerAlarms::closeAcFailAlarm() {
    // USB: the link loss cleared the poll's memory of the outage, so the poll that finds the power
    // back closes the alarm without a recovery edge. It is a recovery all the same: its notice
    // writes the rows, and the next outage gets its "AC FAILED!" rows again.
    const bool recovered =
        alarmOutlivedLink_ && loaded(acFail_) && ctx_.state.isUsb() && !ctx_.state.usb.acFailLatch;
    closeIfLoaded(acFail_);
    if (recovered) showAcRecovered();
}

void PowerAlarms::showAcRecovered() {
    alarmOutlivedLink_ = false;
    if (loaded(acNormal_)) {
        acNormal_->show();
        return;
    }
    acNormal_ = new AcNormalNotice(*this);
    acNormal_->load();
}

void PowerAlarms::closeAcRecovered() {
    closeIfLoaded(acNormal_);
}

bool& PowerAlarms::acFailAlarmArmed() {
    return ctx_.state.serial.AcFailAlarmArmed;
}

void PowerAlarms::openAcRecoveredNotice() {
    openAcRecoveredNotice(mainForm_);
}

AcNormalNotice* PowerAlarms::openAcRecoveredNotice(QWidget* owner) {
    auto* notice = new AcNormalNotice(*this, owner);
    notice->load();
    return notice;
}

void PowerAlarms::showBatteryLowAlarm() {
    if (loaded(batteryLow_)) {
        batteryLow_->show();
        return;
    }
    batteryLow_ = new BatteryLowAlarmWindow(*this);
    batteryLow_->load();
}

void PowerAlarms::closeBatteryLowAlarm() {
    if (!loaded(batteryLow_)) return;
    batteryLow_->unload();
    if (ctx_.state.isUsb() && ctx_.state.usb.acFailLatch) rearmUsbAcFailAlarm();
}

void PowerAlarms::closeAlarmsOnLinkLoss() {
    alarmOutlivedLink_ = alarmOutlivedLink_ || isAcFailOpen();
}

void PowerAlarms::closeAlarmsOnLinkSwitch() {
    alarmOutlivedLink_ = false;
    closeIfLoaded(acFail_);
    closeIfLoaded(batteryLow_);
}

void PowerAlarms::rearmUsbAcFailAlarm() {
    Timer* delay = mainTimer("T_acfail");
    if (!delay || delay->isEnabled() || isAcFailOpen()) return;
    UsbStatus& usb = ctx_.state.usb;
    const double seconds = readAlarmTiming(ctx_.iniPath(), AlarmTiming::CutACTimeMessage);
    usb.acFailDelay = int(std::clamp<qint64>(roundHalfEven(seconds), 0, 32767));
    usb.acShow = 0;
    delay->start();
}

HistoryValues PowerAlarms::linkHistoryValues() const {
    if (ctx_.state.isUsb()) return HistoryValues::usbForm(ctx_.state.usb.historyTexts());
    return SerialDisplay::historyValues(ctx_.state.serial.status);
}

Timer* PowerAlarms::mainTimer(const char* name) const {
    // Only the main window's own timers: its owned notices have timers of the same names.
    return mainForm_
               ? mainForm_->findChild<Timer*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly)
               : nullptr;
}

void PowerAlarms::stopAlarmDelays() {
    for (const char* name : {"Timer2", "T_acfail"})
        if (Timer* t = mainTimer(name)) t->stop();
}

void PowerAlarms::handOver(ShutdownForm form) {
    acFailAlarmArmed() = true;
    const QString befo = ReadIni(ctx_.iniPath(), "AlarmMessage", "BefoShutDownTime", "");
    road_.begin(BuildShutdownCommand(form, ctx_.state.usbMode, befo));
}

}  // namespace lumora
