#include "SystemShutDownWindow.h"

#include <QAction>
#include <QLabel>
#include <QToolButton>

#include "IniFile.h"
#include "MainForm.h"
#include "MonitorContext.h"
#include "MonitorState.h"
#include "Pictures.h"
#include "ShutdownCommand.h"
#include "ShutdownRoad.h"
#include "Timer.h"

namespace lumora {

SystemShutDownWindow::SystemShutDownWindow(MonitorContext& context, MainForm& owner,
                                           ShutdownRoad& road)
    : AlarmWindow(context.clock, &owner, QStringLiteral("frmSystemShutDown"), QSize(333, 253),
                  QStringLiteral("Image2"), QStringLiteral("Image1")),
      ctx_(context),
      form_(owner),
      road_(road) {
    // This window's O K is Image3 with Label2 under it; Image4 with Label1 is its Cancel.
    okButton()->setObjectName(QStringLiteral("Image3"));
    if (auto* caption = findChild<QLabel*>(QStringLiteral("Label23")))
        caption->setObjectName(QStringLiteral("Label2"));
    auto* cancel = new QToolButton(this);
    cancel->setObjectName(QStringLiteral("Image4"));
    cancel->setIcon(QIcon(picture(QStringLiteral("toolbar-cancel_t"))));
    cancel->setIconSize(QSize(40, 40));
    cancel->setAutoRaise(true);
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setGeometry(88, height() - 68, 44, 44);
    connect(cancel, &QToolButton::clicked, this, &SystemShutDownWindow::cancelClicked);
    auto* cancelCaption = new QLabel(QStringLiteral("Cancel"), this);
    cancelCaption->setObjectName(QStringLiteral("Label1"));
    cancelCaption->setTextFormat(Qt::PlainText);
    cancelCaption->setAlignment(Qt::AlignCenter);
    cancelCaption->setGeometry(80, height() - 26, 60, 18);
    LblSystemShutDown_ = addTextLabel(QStringLiteral("LblSystemShutDown"), 96);

    // Timer1 blinks and watches for the menu cancel; Timer2 counts.
    connect(blinkTimer(), &Timer::timeout, this, &SystemShutDownWindow::cancelWatch);
    Timer2_ = addTimer(QStringLiteral("Timer2"), kCountdownIntervalMs);
    connect(Timer2_, &Timer::timeout, this, &SystemShutDownWindow::countdownTick);
    // Timer1 runs from the window's creation, before the load switches Timer2 on.
    markLoaded();
    blinkTimer()->start();

    // The load.
    ShutdownCountdown_ = kCountdownSeconds;
    Timer2_->start();
    LblSystemShutDown_->setText(QStringLiteral("System ShutDown After 10 Seconds"));
    // Only one countdown window at a time.
    setItems(true);
    showOnTop();
}

SystemShutDownWindow::~SystemShutDownWindow() = default;

void SystemShutDownWindow::setItems(bool shutdownOpen) {
    form_.action(QStringLiteral("MnuShutSystem"))->setEnabled(!shutdownOpen);
    form_.action(QStringLiteral("MnuCancelShutDown"))->setEnabled(shutdownOpen);
    form_.image(QStringLiteral("shut"))->setEnabled(!shutdownOpen);
    if (shutdownOpen) form_.image(QStringLiteral("cancel_t"))->setEnabled(true);
}

void SystemShutDownWindow::cancelFromMenu() {
    if (!isLoaded()) return;
    ShutdownCancelled_ = true;
    ShutdownCountdown_ = kMenuCancelCount;
}

void SystemShutDownWindow::cancelWatch() {
    if (ShutdownCancelled_) ShutdownCountdown_ = kCancelledCount;
}

void SystemShutDownWindow::countdownTick() {
    --ShutdownCountdown_;
    LblSystemShutDown_->setText(
        QStringLiteral("System ShutDown After %1 Seconds").arg(ShutdownCountdown_));
    LblSystemShutDown_->adjustSize();
    if (ShutdownCountdown_ > kCountdownSeconds) {
        unload();
        return;
    }
    if (ShutdownCountdown_ < 1) {
        Timer2_->stop();
        unload();
        handOver();
    }
}

void SystemShutDownWindow::handOver() {
    // From here on the shutdown goes on whatever the menu says: "Cancel Shutdown System" would
    // only pretend to stop it.
    form_.action(QStringLiteral("MnuCancelShutDown"))->setEnabled(false);
    const QString befo = ReadIni(ctx_.iniPath(), "AlarmMessage", "BefoShutDownTime", "");
    road_.begin(BuildShutdownCommands(ShutdownForm::ManualOrBatteryLow, befo));
}

void SystemShutDownWindow::okClicked() {
    // Hidden, the countdown goes on; nothing shows the window again.
    hide();
}

void SystemShutDownWindow::cancelClicked() {
    ShutdownCancelled_ = true;
    Timer2_->stop();
    setItems(false);
    unload();
}

void SystemShutDownWindow::onUnload() {
    ShutdownCancelled_ = false;
}

}  // namespace lumora
