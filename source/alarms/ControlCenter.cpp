/*
 * Connects the main window's menu items and tool-bar images to manual shutdown and to the UPS
 * self-tests. Start handlers open a window and cancel handlers stop what is running, and most of
 * them then switch the items to match. The self-test state and the command sender live here and
 * are handed to each test window, so a flag set in a handler is in place for the window it opens
 * next. The remembered windows are held in QPointers, which turn null when a window is deleted.
 */
#include "ControlCenter.h"

#include <QAction>
#include <QToolButton>

#include "MainForm.h"
#include "MonitorContext.h"
#include "MonitorState.h"
#include "RecordStores.h"
#include "SelfTestWindow.h"
#include "SystemShutDownWindow.h"
#include "TimedTestPrompt.h"
#include "serial/SerialDisplay.h"

namespace lumora {

const QString ControlCenter::kCancelText = QStringLiteral("Cancel Ups Selftest");

ControlCenter::ControlCenter(MainForm& form, MonitorContext& context, ShutdownRoad& road,
                             UsbDevice* usb, SerialPort* serial)
    : QObject(&form),
      form_(form),
      ctx_(context),
      road_(road),
      commands_(context.state, usb, serial) {
    setObjectName(QStringLiteral("ControlCenter"));
    const auto item = [this](const char* name, void (ControlCenter::*handler)()) {
        connect(form_.action(QString::fromLatin1(name)), &QAction::triggered, this, handler);
    };
    const auto image = [this](const char* name, void (ControlCenter::*handler)()) {
        connect(form_.image(QString::fromLatin1(name)), &QToolButton::clicked, this, handler);
    };
    item("MnuShutSystem", &ControlCenter::MnuShutSystem_Click);
    image("shut", &ControlCenter::shut_Click);
    item("MnuCancelShutDown", &ControlCenter::MnuCancelShutDown_Click);
    item("MnuSelfTest", &ControlCenter::MnuSelfTest_Click);
    item("MnuTestLowVoltage", &ControlCenter::MnuTestLowVoltage_Click);
    item("MnuEspeTimeTest", &ControlCenter::MnuEspeTimeTest_Click);
    image("selftest", &ControlCenter::selftest_Click);
    item("MnuCancelSelfTest", &ControlCenter::MnuCancelSelfTest_Click);
    image("cancel_t", &ControlCenter::cancel_t_Click);
}

ControlCenter::~ControlCenter() = default;

ControlCenter* installControlCenter(MainForm& form, MonitorContext& context, ShutdownRoad& road,
                                    UsbDevice* usb, SerialPort* serial) {
    return new ControlCenter(form, context, road, usb, serial);
}

void ControlCenter::selfTestNotRunning() {
    // Works through the shared state, so it also reaches the test windows this class keeps no
    // pointer to.
    selfTest_.zeroCountdowns();
}

SystemShutDownWindow* ControlCenter::shutdownWindow() const {
    return shutdownWindow_.data();
}

SelfTestWindow* ControlCenter::sharedTestWindow() const {
    // Between its unload and its deletion a window still has a live pointer, so isUnloaded() is
    // tested too; such a window counts as none, and the next timed test gets a new one.
    return sharedTestWindow_ && !sharedTestWindow_->isUnloaded() ? sharedTestWindow_.data()
                                                                 : nullptr;
}

// Manual shutdown.

void ControlCenter::MnuShutSystem_Click() {
    form_.action(QStringLiteral("MnuShutSystem"))->setEnabled(false);
    openShutdownWindow();
    form_.action(QStringLiteral("MnuCancelShutDown"))->setEnabled(true);
    form_.image(QStringLiteral("cancel_t"))->setEnabled(true);
}

void ControlCenter::shut_Click() {
    openShutdownWindow();
}

void ControlCenter::openShutdownWindow() {
    // A window still closing after a menu cancel keeps its own count; the menu cancel reaches the
    // newest window.
    shutdownWindow_ = new SystemShutDownWindow(ctx_, form_, road_);
}

void ControlCenter::MnuCancelShutDown_Click() {
    // The window may have unloaded or gone by itself, so both are tested before the cancel. The
    // items are reset in either case, which makes the call harmless when nothing is counting.
    if (shutdownWindow_ && !shutdownWindow_->isUnloaded()) shutdownWindow_->cancelFromMenu();
    form_.action(QStringLiteral("MnuCancelShutDown"))->setEnabled(false);
    form_.action(QStringLiteral("MnuShutSystem"))->setEnabled(true);
    form_.image(QStringLiteral("shut"))->setEnabled(true);
}

// Self-test start items.

void ControlCenter::setTestItems(bool testStarted) {
    for (const char* name : {"MnuSelfTest", "MnuTestLowVoltage", "MnuEspeTimeTest"})
        form_.action(QString::fromLatin1(name))->setEnabled(!testStarted);
    form_.action(QStringLiteral("MnuCancelSelfTest"))->setEnabled(testStarted);
    form_.image(QStringLiteral("cancel_t"))->setEnabled(testStarted);
}

void ControlCenter::showLoaded(SelfTestWindow* window) {
    // The load may close or even delete the window. The guarded pointer catches the deletion, and
    // the isUnloaded() test keeps a window that has already closed from coming back on the screen.
    QPointer<SelfTestWindow> w(window);
    window->load();
    if (w && !w->isUnloaded()) w->show();
}

void ControlCenter::openTestWindow() {
    // No pointer is kept to this window: a later cancel reaches it only through the shared
    // self-test state. The main window owns it.
    showLoaded(new SelfTestWindow(ctx_, form_, selfTest_, commands_, &form_));
}

void ControlCenter::showSharedTestWindow() {
    if (SelfTestWindow* loaded = sharedTestWindow()) {
        // Already loaded (shown or hidden by O K): shown again, no new test.
        loaded->show();
        loaded->raise();
        return;
    }
    // Stored before the load, so that sharedTestWindow() can already find this window if a handler
    // asks for it while the load runs.
    sharedTestWindow_ = new SelfTestWindow(ctx_, form_, selfTest_, commands_, nullptr);
    showLoaded(sharedTestWindow_);
}

void ControlCenter::MnuSelfTest_Click() {
    openTestWindow();
    setTestItems(true);
}

void ControlCenter::MnuTestLowVoltage_Click() {
    // The request travels in the shared state, so it must be set before openTestWindow() creates
    // and loads the window.
    selfTest_.TillLowTestRequested = true;
    openTestWindow();
    setTestItems(true);
}

void ControlCenter::MnuEspeTimeTest_Click() {
    // The items switch when O K starts the test: a prompt closed without it (its close box,
    // Escape) has started nothing and leaves the menus and the tool bar as they were.
    auto* prompt = new TimedTestPrompt(
        selfTest_, ctx_.messages,
        [this] {
            showSharedTestWindow();
            setTestItems(true);
        },
        &form_);
    prompt->show();
}

void ControlCenter::selftest_Click() {
    openTestWindow();
    form_.image(QStringLiteral("selftest"))->setEnabled(false);
    setTestItems(true);
}

// Self-test cancel items.

void ControlCenter::sendCancel() {
    commands_.sendCancelTest();
    ctx_.records.AppendEventRow(kCancelText);
    selfTest_.TimedTestActive = false;
}

void ControlCenter::MnuCancelSelfTest_Click() {
    sendCancel();
    // Only the timed-test window is closed here; the others end with their own countdown.
    if (SelfTestWindow* shared = sharedTestWindow()) shared->unload();
    setTestItems(false);
}

void ControlCenter::cancel_t_Click() {
    sendCancel();
    setTestItems(false);
    // On USB the cancel ends the shared countdowns directly and writes no history row. On a serial
    // link the countdowns are left alone here: SelfTestCancelled is set instead, and a history row
    // is written from the current serial status.
    if (ctx_.state.isUsb()) {
        selfTest_.zeroCountdowns();
        return;
    }
    selfTest_.SelfTestCancelled = true;
    ctx_.records.WriteHistoryRow(SerialDisplay::historyValues(ctx_.state.serial.status),
                                 kCancelText, HistoryPlacement::ThroughRing);
}

}  // namespace lumora
