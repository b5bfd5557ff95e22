#include "SelfTestWindow.h"

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QToolButton>

#include "Clock.h"
#include "CountdownWindowLook.h"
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

namespace Look = CountdownWindowLook;

const QString SelfTestWindow::kTenSecondText = QStringLiteral("Ups Selftest 10 Seconds");
const QString SelfTestWindow::kTillLowText = QStringLiteral("Ups Selftest till battery low");

SelfTestWindow::SelfTestWindow(MonitorContext& context, MainForm& form, SelfTestState& state,
                               SelfTestCommands& commands, QWidget* owner)
    : QWidget(owner), ctx_(context), form_(form), state_(state), commands_(commands) {
    setObjectName(QStringLiteral("frmTestWindows"));
    setAttribute(Qt::WA_DeleteOnClose);
    Look::apply(this, 5010, 3855);

    Look::addLabel(this, "Label1", QStringLiteral("UPS Selftest........"), 360, 1440,
                   QStringLiteral("Arial"), 12);
    Label2_ = Look::addLabel(this, "Label2", QString(), 360, 1920, QStringLiteral("Arial"), 12);
    Image2_ = Look::addPicture(this, "Image2", Look::warningIcon(), 240, 240);
    Look::addPicture(this, "Image1", picture(QStringLiteral("selftest"), QSize(48, 48)), 4080,
                     2880);
    QToolButton* ok =
        Look::addPictureButton(this, "Image5", Look::informationIcon(), 360, 2880, 32);
    Look::addLabel(this, "Label23", QStringLiteral("O K"), 435, 3390, QStringLiteral("Arial"), 9);
    // O K hides the window; the test and its countdown go on.
    connect(ok, &QToolButton::clicked, this, &QWidget::hide);

    const auto timer = [this](const char* name, qint64 interval) {
        auto* t = new Timer(ctx_.clock, interval, this);
        t->setObjectName(QString::fromLatin1(name));
        return t;
    };
    Timer1_ = timer("Timer1", kCountdownIntervalMs);
    Timer2_ = timer("Timer2", kBlinkIntervalMs);
    Timer3_ = timer("Timer3", kCountdownIntervalMs);
    Timer4_ = timer("Timer4", kCancelWatchIntervalMs);
    connect(Timer1_, &Timer::timeout, this, [this] { countdownTick(false); });
    connect(Timer2_, &Timer::timeout, this, &SelfTestWindow::blinkTick);
    connect(Timer3_, &Timer::timeout, this, [this] { countdownTick(true); });
    connect(Timer4_, &Timer::timeout, this, &SelfTestWindow::cancelWatchTick);
    Timer2_->start();
}

SelfTestWindow::~SelfTestWindow() = default;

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
            const double seconds = numericValue(state_.SelfTestMinutes) * 60.0;
            state_.TimedTestSecondsLeft = seconds;
            state_.timedCounter = this;
            if (state_.SelfTestMinutes.size() < 2) state_.SelfTestMinutes.prepend(u'0');
            const bool usb = commands_.usbInUse();
            commands_.sendTimedTest(state_.SelfTestMinutes);
            if (usb) {
                // Other ticks and clicks run inside the wait; one of them may close this window.
                QPointer<SelfTestWindow> self(this);
                ctx_.clock.delay(kCmdtestWaitMs);
                if (!self || unloaded_) return;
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
    Label2_->adjustSize();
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

void SelfTestWindow::blinkTick() {
    if (state_.SelfTestCancelled) state_.zeroCountdowns();
    Image2_->setVisible(Image2_->isHidden());
}

void SelfTestWindow::cancelWatchTick() {
    if (state_.SelfTestCancelled) unload();
}

void SelfTestWindow::unload() {
    if (unloaded_) return;
    unloaded_ = true;
    for (Timer* t : {Timer1_, Timer2_, Timer3_, Timer4_}) t->stop();
    form_.image(QStringLiteral("cancel_t"))->setEnabled(false);
    state_.SelfTestCancelled = false;
    close();
}

}  // namespace lumora
