#pragma once

#include <QObject>
#include <QPointer>

#include "SelfTestCommands.h"
#include "SelfTestState.h"

namespace lumora {

class MainForm;
class SerialPort;
class ShutdownRoad;
class SelfTestWindow;
class SystemShutDownWindow;
class UsbDevice;
struct MonitorContext;

// The main window's manual-shutdown and self-test items: MnuShutSystem and the image shut,
// MnuCancelShutDown, the start items MnuSelfTest, MnuTestLowVoltage, MnuEspeTimeTest and the image
// selftest, and the cancel items MnuCancelSelfTest and cancel_t. It holds the program-wide
// self-test state and knows the open manual-shutdown window and the shared self-test window.
class ControlCenter : public QObject {
    Q_OBJECT

public:
    static const QString kCancelText;

    // usb, serial: the devices of the two links, either may be missing. The object lives as a
    // child of the main window.
    ControlCenter(MainForm& form, MonitorContext& context, ShutdownRoad& road, UsbDevice* usb,
                  SerialPort* serial);
    ~ControlCenter() override;

    // The USB status poll saw a status line that reports no self-test running: the countdowns
    // of the open test windows end at their next tick.
    void selfTestNotRunning();

    // The click handlers, as the items run them.
    void MnuShutSystem_Click();
    void shut_Click();
    void MnuCancelShutDown_Click();
    void MnuSelfTest_Click();
    void MnuTestLowVoltage_Click();
    void MnuEspeTimeTest_Click();
    void selftest_Click();
    void MnuCancelSelfTest_Click();
    void cancel_t_Click();

    SelfTestState& selfTest() { return selfTest_; }
    SelfTestCommands& commands() { return commands_; }
    // The manual-shutdown window while it counts (also hidden), or null.
    SystemShutDownWindow* shutdownWindow() const;
    // The shared self-test window (the timed test) while it is loaded, or null.
    SelfTestWindow* sharedTestWindow() const;

private:
    void openShutdownWindow();
    // A new self-test window owned by the main window, loaded and shown.
    void openTestWindow();
    // The shared self-test window without owner: loaded (which starts the test) only if it is
    // not loaded already, then shown.
    void showSharedTestWindow();
    void showLoaded(SelfTestWindow* window);
    // After a start: start items off, cancel items on. After a cancel: the other way round.
    void setTestItems(bool testStarted);
    void sendCancel();

    MainForm& form_;
    MonitorContext& ctx_;
    ShutdownRoad& road_;
    SelfTestState selfTest_;
    SelfTestCommands commands_;
    QPointer<SystemShutDownWindow> shutdownWindow_;
    QPointer<SelfTestWindow> sharedTestWindow_;
};

// Wires the items into the main window. Called once by the program after the main window and the
// links exist; returns the object, owned by the main window.
ControlCenter* installControlCenter(MainForm& form, MonitorContext& context, ShutdownRoad& road,
                                    UsbDevice* usb, SerialPort* serial);

}  // namespace lumora
