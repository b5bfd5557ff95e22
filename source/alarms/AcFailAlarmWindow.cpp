#include "AcFailAlarmWindow.h"

#include <QLabel>
#include <QPointer>

#include "AlarmTimings.h"
#include "Clock.h"
#include "IniFile.h"
#include "MonitorContext.h"
#include "MonitorState.h"
#include "PowerAlarms.h"
#include "RecordStores.h"
#include "TextForms.h"
#include "Timer.h"

namespace lumora {

namespace {

bool readsNotAvailable(const QString& text) {
    return QString(text).remove(u' ') == QLatin1String("N/A");
}

// The USB values of the outage row: the input is 0 while the utility has failed; a value that
// reads "N/A" is stored without its unit.
HistoryValues usbOutageValues(const UsbStatus& usb) {
    const auto withUnit = [](const QString& text, const char* unit) {
        return readsNotAvailable(text) ? text : text + QLatin1String(unit);
    };
    HistoryValues v = HistoryValues::usbForm(usb.historyTexts());
    v.inputVoltage = readsNotAvailable(usb.inputVoltage) ? usb.inputVoltage : QStringLiteral(" 0V");
    v.outputVoltage = withUnit(usb.outputVoltage, "V");
    v.load = withUnit(usb.loadPercent, "%");
    v.frequency = withUnit(usb.frequency, "Hz");
    return v;
}

}  // namespace

const QString AcFailAlarmWindow::kFailedText = QStringLiteral("AC FAILED!");

AcFailAlarmWindow::AcFailAlarmWindow(PowerAlarms& alarms, QWidget* owner)
    : AlarmWindow(alarms.context().clock, owner, QStringLiteral("frmAlarmAcFail"), QSize(333, 254),
                  QStringLiteral("Image2"), QStringLiteral("Image1")),
      alarms_(alarms) {
    message_ = addTextLabel(QStringLiteral("LblAcCutMessage"), 56);
    countdownText_ = addTextLabel(QStringLiteral("LblShutDownBackTime"), 112);
    reshow_ = addTimer(QStringLiteral("Timer2"), 0);
    countdown_ = addTimer(QStringLiteral("Timer3"), kCountdownIntervalMs);
    connect(reshow_, &Timer::timeout, this, &AcFailAlarmWindow::reshowTick);
    connect(countdown_, &Timer::timeout, this, &AcFailAlarmWindow::countdownTick);
    setReshowInterval();
}

void AcFailAlarmWindow::setReshowInterval() {
    const QString ini = alarms_.context().iniPath();
    reshow_->setInterval(qint64(readAlarmTiming(ini, AlarmTiming::ShutAlarmTimeMessage) * 1000));
}

void AcFailAlarmWindow::load() {
    MonitorContext& ctx = alarms_.context();
    const QString ini = ctx.iniPath();
    markLoaded();
    showOnTop();
    alarms_.flags().acNormalLogged = false;
    secondsLeft_ =
        alarms_.acFailCountdownSeconds(readAlarmTiming(ini, AlarmTiming::BatteryTime) * 60);
    blinkTimer()->start();
    countdown_->start();
    setReshowInterval();
    showAlarmText(message_, ReadIni(ini, "AlarmMessage", "AcInterruptlMessage", ""));

    // Other handlers run in this wait, and one of them may close the window (the power is back,
    // the battery is low): a window closed meanwhile writes no rows, so that "AC FAILED!" never
    // follows the "AC Recovered!" of the same outage.
    const QPointer<AcFailAlarmWindow> self(this);
    ctx.clock.delay(kRowDelayMs);
    if (!self || !isLoaded()) return;
    writeOutageRows();
}

void AcFailAlarmWindow::writeOutageRows() {
    MonitorContext& ctx = alarms_.context();
    AlarmFlags& flags = alarms_.flags();
    if (flags.acFailLogged) return;
    const bool usb = ctx.state.isUsb();
    // On USB the outage is only recorded when this link has seen it: the UPS is there, or it
    // stopped answering during the outage.
    if (usb && !ctx.state.usb.upsConnected && !ctx.state.usb.acFailLatch) return;
    ctx.records.AppendEventRow(kFailedText);
    flags.acFailLogged = true;
    const HistoryValues values = usb ? usbOutageValues(ctx.state.usb) : alarms_.linkHistoryValues();
    // Always a new row: an outage is never lost to the ring.
    ctx.records.WriteHistoryRow(values, kFailedText, HistoryPlacement::OutsideRing);
}

void AcFailAlarmWindow::okClicked() {
    hide();
    alarms_.acFailAlarmArmed() = true;
    reshow_->start();
}

void AcFailAlarmWindow::reshowTick() {
    setReshowInterval();
    showOnTop();
    reshow_->stop();
}

void AcFailAlarmWindow::countdownTick() {
    // A text edited meanwhile shows within a second.
    showAlarmText(message_,
                  ReadIni(alarms_.context().iniPath(), "AlarmMessage", "AcInterruptlMessage", ""));
    secondsLeft_ -= 1;
    countdownText_->setText(QStringLiteral("System ShutDown After ") +
                            shortestDecimalText(secondsLeft_) + QStringLiteral("  Seconds"));
    if (secondsLeft_ > 0) return;
    unload();
    alarms_.handOver(ShutdownForm::AcFailure);
}

}  // namespace lumora
