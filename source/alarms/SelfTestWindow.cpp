#include "SelfTestWindow.h"

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "Clock.h"
#include "MainForm.h"
#include "MonitorContext.h"
#include "MonitorState.h"
#include "Pictures.h"
#include "RecordStores.h"
#include "SelfTestCommands.h"
#include "SelfTestState.h"
#include "TextForms.h"
#include "Timer.h"
#include "serial/SerialDisplay.h"

namespace lumora {

const QString SelfTestWindow::kTenSecondText = QStringLiteral("Ups Selftest 10 Seconds");
const QString SelfTestWindow::kTillLowText = QStringLiteral("Ups Selftest till battery low");

SelfTestWindow::SelfTestWindow(MonitorContext& context, MainForm& form, SelfTestState& state,
                               SelfTestCommands& commands, QWidget* owner)
    : AlarmWindow(context.clock, owner, QStringLiteral("frmTestWindows"), QSize(334, 257),
                  QStringLiteral("Image2"), QStringLiteral("Image1")),
      ctx_(context),
      form_(form),
      state_(state),
      commands_(commands) {
    addTextLabel(QStringLiteral("Label1"), 96)->setText(QStringLiteral("UPS Selftest........"));
    Label2_ = addTextLabel(QStringLiteral("Label2"), 128);

    // The blink is this window's Timer2; its Timer1 is the ten-second countdown.
    blinkTimer()->setObjectName(QStringLiteral("Timer2"));
    connect(blinkTimer(), &Timer::timeout, this, &SelfTestWindow::zeroOnSerialCancel);
    Timer1_ = addTimer(QStringLiteral("Timer1"), kCountdownIntervalMs);
    Timer3_ = addTimer(QStringLiteral("Timer3"), kCountdownIntervalMs);
    Timer4_ = addTimer(QStringLiteral("Timer4"), kCancelWatchIntervalMs);
    connect(Timer1_, &Timer::timeout, this, [this] { countdownTick(false); });
    connect(Timer3_, &Timer::timeout, this, [this] { countdownTick(true); });
    connect(Timer4_, &Timer::timeout, this, &SelfTestWindow::cancelWatchTick);
    markLoaded();
    blinkTimer()->start();
}

SelfTestWindow::~SelfTestWindow() = default;

int SelfTestWindow::timedTestMinutes(const QString& minutesText) {
    // A unit takes a timed test only as "T01" to "T99", whole minutes: it refuses "T2.5" and
    // runs no test at all. A fraction is rounded up, so the test runs at least as long as asked.
    const double minutes = std::ceil(numericValue(minutesText));
    return int(std::clamp(minutes, double(kFewestTimedMinutes), double(kMostTimedMinutes)));
}

QString SelfTestWindow::timedText(double seconds) {
    return QStringLiteral("Ups Selftest ") + shortestDecimalText(seconds) +
           QStringLiteral(" Seconds");
}

void SelfTestWindow::load() {
    if (state_.TillLowTestRequested)
        kind_ = SelfTestKind::TillBatteryLow;
    else if (state_.TimedTestActive)
        kind_ = SelfTestKind::Timed;
    else
        kind_ = SelfTestKind::TenSeconds;

    // A serial cancel given while no test window watched it was meant for an earlier test; left
    // set, it would end this one at its first tick.
    state_.SelfTestCancelled = false;

    QString text;
    switch (kind_) {
        case SelfTestKind::TillBatteryLow:
            commands_.sendTillLowTest();
            text = kTillLowText;
            break;
        case SelfTestKind::Timed: {
            Timer3_->start();
            const int minutes = timedTestMinutes(state_.SelfTestMinutes);
            const double seconds = minutes * 60.0;
            state_.TimedTestSecondsLeft = seconds;
            state_.timedCounter = this;
            state_.SelfTestMinutes = QStringLiteral("%1").arg(minutes, 2, 10, QLatin1Char('0'));
            const bool usb = commands_.usbInUse();
            commands_.sendTimedTest(state_.SelfTestMinutes);
            if (usb) {
                // Other ticks and clicks run inside the wait; one of them may close this window.
                QPointer<SelfTestWindow> self(this);
                ctx_.clock.delay(kCmdtestWaitMs);
                if (!self || !isLoaded()) return;
            }
            text = timedText(seconds);
            break;
        }
        case SelfTestKind::TenSeconds:
            Timer1_->start();
            commands_.sendTenSecondTest();
            text = kTenSecondText;
            break;
    }

    writeRows(text);

    if (kind_ == SelfTestKind::TillBatteryLow) {
        state_.TillLowTestRequested = false;
        Timer4_->start();
    } else if (kind_ == SelfTestKind::TenSeconds) {
        state_.TestSecondsLeft = kTenSecondCount;
        state_.tenSecondCounter = this;
    }
}

void SelfTestWindow::writeRows(const QString& text) {
    ctx_.records.AppendEventRow(text);
    const HistoryValues values = ctx_.state.isUsb()
                                     ? HistoryValues::usbForm(ctx_.state.usb.historyTexts())
                                     : SerialDisplay::historyValues(ctx_.state.serial.status);
    ctx_.records.WriteHistoryRow(values, text, HistoryPlacement::ThroughRing);
}

void SelfTestWindow::countdownTick(bool timed) {
    QPointer<QObject>& counter = timed ? state_.timedCounter : state_.tenSecondCounter;
    // The window that started the countdown last counts it; another one that shows it takes
    // over once that window has closed.
    if (!counter) counter = this;
    double left;
    if (timed) {
        if (counter == this) state_.TimedTestSecondsLeft -= 1;
        left = state_.TimedTestSecondsLeft;
        Label2_->setText(QStringLiteral("Leaving Time:") + shortestDecimalText(left) +
                         QStringLiteral(" Seconds"));
    } else {
        if (counter == this) state_.TestSecondsLeft -= 1;
        left = state_.TestSecondsLeft;
        Label2_->setText(QStringLiteral("Leaving Time: %1 Seconds").arg(state_.TestSecondsLeft));
    }
    if (left > 0) return;

    (timed ? Timer3_ : Timer1_)->stop();
    if (timed) state_.TimedTestActive = false;
    for (const char* name : {"MnuSelfTest", "MnuTestLowVoltage", "MnuEspeTimeTest"})
        form_.action(QString::fromLatin1(name))->setEnabled(true);
    form_.action(QStringLiteral("MnuCancelSelfTest"))->setEnabled(false);
    form_.image(QStringLiteral("cancel_t"))->setEnabled(false);
    form_.image(QStringLiteral("selftest"))->setEnabled(true);
    unload();
}

void SelfTestWindow::zeroOnSerialCancel() {
    if (state_.SelfTestCancelled) state_.zeroCountdowns();
}

void SelfTestWindow::okClicked() {
    // Hidden, the test and its countdown go on.
    hide();
}

void SelfTestWindow::cancelWatchTick() {
    if (state_.SelfTestCancelled) unload();
}

void SelfTestWindow::onUnload() {
    form_.image(QStringLiteral("cancel_t"))->setEnabled(false);
    state_.SelfTestCancelled = false;
}

}  // namespace lumora
