#include "PowerAlarms.h"

#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "AcFailAlarmWindow.h"
#include "AcNormalNotice.h"
#include "AlarmTimings.h"
#include "BatteryLowAlarmWindow.h"
#include "Clock.h"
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
    // While a refused power-off is asked again, the main window's status line says when the UPS
    // will cut the power. A label of its own, not a status message, which the next menu item
    // under the mouse would wipe out.
    if (auto* window = qobject_cast<QMainWindow*>(mainForm_)) {
        auto* line = new QLabel(window->statusBar());
        line->setObjectName(QStringLiteral("LblPowerCut"));
        line->setTextFormat(Qt::PlainText);
        window->statusBar()->addWidget(line, 1);
        line->hide();
        connect(&road_, &ShutdownRoad::powerCutNoticeChanged, line, [line](const QString& notice) {
            line->setText(notice);
            line->setVisible(!notice.isEmpty());
        });
    }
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
    // The shutdown road is under way: a new countdown would only end in a second road. A
    // battery-low alarm has taken over the outage: its countdown decides, and the AC-failure
    // alarm comes back with what is left of its own when the battery-low alarm closes.
    if (road_.isUnderway() || loaded(batteryLow_)) return;
    acFail_ = new AcFailAlarmWindow(*this);
    acFail_->load();
}

void PowerAlarms::closeAcFailAlarm() {
    closeIfLoaded(acFail_);
}

void PowerAlarms::utilityPresent() {
    acFailEnd_.reset();
    batteryLowEnd_.reset();
}

double PowerAlarms::acFailCountdownSeconds(double fullSeconds) {
    return countdownSeconds(acFailEnd_, batteryLowEnd_, fullSeconds);
}

double PowerAlarms::batteryLowCountdownSeconds(double fullSeconds) {
    return countdownSeconds(batteryLowEnd_, acFailEnd_, fullSeconds);
}

double PowerAlarms::countdownSeconds(std::optional<qint64>& own, const std::optional<qint64>& other,
                                     double fullSeconds) {
    const qint64 now = ctx_.clock.now();
    const bool fresh = !own;
    if (fresh) own = now + std::llround(fullSeconds * 1000);
    const qint64 end = other ? std::min(*own, *other) : *own;
    if (fresh && end == *own) return fullSeconds;
    // What is left, in whole seconds; an end already past ends the countdown on its first tick.
    return std::max(0.0, std::ceil(double(end - now) / 1000.0));
}

void PowerAlarms::showAcRecovered() {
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
    if (road_.isUnderway()) return;
    batteryLow_ = new BatteryLowAlarmWindow(*this);
    batteryLow_->load();
}

void PowerAlarms::closeBatteryLowAlarm() {
    if (!loaded(batteryLow_)) return;
    batteryLow_->unload();
    if (ctx_.state.isUsb() && ctx_.state.usb.acFailLatch) rearmUsbAcFailAlarm();
}

void PowerAlarms::closeAlarmsOnLinkSwitch() {
    closeIfLoaded(acFail_);
    closeIfLoaded(batteryLow_);
    // Whatever set them (an O K, a countdown end whose road the switch cancels), the latches
    // would keep the serial link from ever raising this outage.
    acFailAlarmArmed() = false;
    ctx_.state.serial.AcFailAlarmRaised = false;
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
    road_.begin(BuildShutdownCommands(form, befo));
}

}  // namespace lumora
