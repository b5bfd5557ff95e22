#pragma once

#include "AlarmWindow.h"

class QLabel;

namespace lumora {

class MainForm;
class ShutdownRoad;
class Timer;
struct MonitorContext;

// frmSystemShutDown: the manual shutdown. It counts ten seconds down and then closes itself and
// enters the shutdown road with the manual command ("S" + delay + "R9999" + CR, the USB form with
// its "K" prefix), which starts the closer and, once the closer reports, sends the command and
// powers the computer off. Its Cancel button and the menu item MnuCancelShutDown cancel it.
//
// The countdown and the cancel flag belong to the window: the menu cancel reaches the window open
// at the time, so a window still closing after a menu cancel cannot cancel or speed up a new
// countdown opened meanwhile.
class SystemShutDownWindow : public AlarmWindow {
    Q_OBJECT

public:
    static constexpr int kCountdownSeconds = 10;
    static constexpr qint64 kCountdownIntervalMs = 1000;
    // Above 10: the countdown was cancelled and the window is to close.
    static constexpr int kCancelledCount = 20;
    // The menu cancel lifts the count so that no countdown tick can reach the end before the
    // window has seen the cancel.
    static constexpr int kMenuCancelCount = 11;

    // Loads the window: it is made topmost, counts from 10 and switches the main window's items.
    SystemShutDownWindow(MonitorContext& context, MainForm& owner, ShutdownRoad& road);
    ~SystemShutDownWindow() override;

    // MnuCancelShutDown while this window counts.
    void cancelFromMenu();

    int ShutdownCountdown() const { return ShutdownCountdown_; }
    bool ShutdownCancelled() const { return ShutdownCancelled_; }
    bool isUnloaded() const { return !isLoaded(); }

private:
    void cancelWatch();
    void countdownTick();
    void okClicked() override;
    void onUnload() override;
    void cancelClicked();
    void handOver();
    void setItems(bool shutdownOpen);

    MonitorContext& ctx_;
    MainForm& form_;
    ShutdownRoad& road_;
    QLabel* LblSystemShutDown_;
    Timer* Timer2_;
    int ShutdownCountdown_ = kCountdownSeconds;
    bool ShutdownCancelled_ = false;
};

}  // namespace lumora
