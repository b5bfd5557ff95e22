#include "SystemShutDownWindow.h"

#include <QAction>
#include <QLabel>
#include <QToolButton>

#include "CountdownWindowLook.h"
#include "IniFile.h"
#include "MainForm.h"
#include "MonitorContext.h"
#include "MonitorState.h"
#include "Pictures.h"
#include "ShutdownCommand.h"
#include "ShutdownRoad.h"
#include "Timer.h"

namespace lumora {

namespace Look = CountdownWindowLook;

SystemShutDownWindow::SystemShutDownWindow(MonitorContext& context, MainForm& owner,
                                           ShutdownRoad& road)
    : QWidget(&owner), ctx_(context), form_(owner), road_(road) {
    setObjectName(QStringLiteral("frmSystemShutDown"));
    setAttribute(Qt::WA_DeleteOnClose);
    Look::apply(this, 4995, 3795);

    Image2_ = Look::addPicture(this, "Image2", Look::warningIcon(), 240, 240);
    Look::addPicture(this, "Image1", picture(QStringLiteral("shut"), QSize(48, 48)), 4080, 2880);
    LblSystemShutDown_ = Look::addLabel(this, "LblSystemShutDown", QString(), 360, 1440,
                                        QStringLiteral("Arial"), 12);
    QToolButton* ok =
        Look::addPictureButton(this, "Image3", Look::informationIcon(), 360, 2880, 32);
    Look::addLabel(this, "Label2", QStringLiteral("O K"), 435, 3390, QStringLiteral("Arial"), 9);
    QToolButton* cancel = Look::addPictureButton(
        this, "Image4", picture(QStringLiteral("cancel_t"), QSize(40, 40)), 1320, 2820, 40);
    Look::addLabel(this, "Label1", QStringLiteral("Cancel"), 1320, 3390,
                   QStringLiteral("Sans Serif"), 9.75);
    connect(ok, &QToolButton::clicked, this, &SystemShutDownWindow::okClicked);
    connect(cancel, &QToolButton::clicked, this, &SystemShutDownWindow::cancelClicked);

    // Timer1 runs from the window's creation, before the load switches Timer2 on.
    Timer1_ = new Timer(ctx_.clock, kBlinkIntervalMs, this);
    Timer1_->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1_, &Timer::timeout, this, &SystemShutDownWindow::blinkTick);
    Timer1_->start();
    Timer2_ = new Timer(ctx_.clock, kCountdownIntervalMs, this);
    Timer2_->setObjectName(QStringLiteral("Timer2"));
    connect(Timer2_, &Timer::timeout, this, &SystemShutDownWindow::countdownTick);

    // The load.
    ShutdownCountdown_ = kCountdownSeconds;
    Timer2_->start();
    LblSystemShutDown_->setText(QStringLiteral("System ShutDown After 10 Seconds"));
    LblSystemShutDown_->adjustSize();
    // Only one countdown window at a time.
    setItems(true);
}

SystemShutDownWindow::~SystemShutDownWindow() = default;

void SystemShutDownWindow::setItems(bool shutdownOpen) {
    form_.action(QStringLiteral("MnuShutSystem"))->setEnabled(!shutdownOpen);
    form_.action(QStringLiteral("MnuCancelShutDown"))->setEnabled(shutdownOpen);
    form_.image(QStringLiteral("shut"))->setEnabled(!shutdownOpen);
    if (shutdownOpen) form_.image(QStringLiteral("cancel_t"))->setEnabled(true);
}

void SystemShutDownWindow::cancelFromMenu() {
    if (unloaded_) return;
    ShutdownCancelled_ = true;
    ShutdownCountdown_ = kMenuCancelCount;
}

void SystemShutDownWindow::blinkTick() {
    if (ShutdownCancelled_) ShutdownCountdown_ = kCancelledCount;
    Image2_->setVisible(Image2_->isHidden());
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
    road_.begin(BuildShutdownCommand(ShutdownForm::ManualOrBatteryLow, ctx_.state.usbMode, befo));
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

void SystemShutDownWindow::unload() {
    if (unloaded_) return;
    unloaded_ = true;
    ShutdownCancelled_ = false;
    Timer1_->stop();
    Timer2_->stop();
    close();
}

}  // namespace lumora
