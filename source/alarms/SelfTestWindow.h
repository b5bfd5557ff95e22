#pragma once

#include <QString>

#include "AlarmWindow.h"

class QLabel;

namespace lumora {

class MainForm;
class SelfTestCommands;
class Timer;
struct MonitorContext;
struct SelfTestState;

enum class SelfTestKind { TenSeconds, Timed, TillBatteryLow };

// frmTestWindows: runs one UPS self-test. Its load picks the kind from the self-test state (the
// till-low request wins over a timed test, the ten-second test is the rest), sends the start
// command over the link in use and writes an event row and a history row with the kind's text.
// The ten-second and timed tests then count down in Label2 and end at 0, giving the main
// window's self-test items back; the test until battery low has no countdown and ends only on a
// serial tool-bar cancel.
class SelfTestWindow : public AlarmWindow {
    Q_OBJECT

public:
    static constexpr qint64 kCountdownIntervalMs = 990;
    static constexpr qint64 kCancelWatchIntervalMs = 500;
    // The USB library is given this long to pass a free-text command on.
    static constexpr qint64 kCmdtestWaitMs = 300;
    static constexpr int kTenSecondCount = 10;

    static const QString kTenSecondText;
    static const QString kTillLowText;

    // owner: the main window for a new instance, nullptr for the shared instance.
    SelfTestWindow(MonitorContext& context, MainForm& form, SelfTestState& state,
                   SelfTestCommands& commands, QWidget* owner);
    ~SelfTestWindow() override;

    // The load: starts the test. It may wait (USB timed test), and the window may be closed
    // inside that wait; the caller shows it only if it is still there.
    void load();
    SelfTestKind kind() const { return kind_; }
    bool isUnloaded() const { return !isLoaded(); }

    static constexpr int kFewestTimedMinutes = 1;
    static constexpr int kMostTimedMinutes = 99;
    // The whole minutes a timed test of the prompt's minutes asks the UPS for: a fraction rounded
    // up, within kFewestTimedMinutes to kMostTimedMinutes ("2.5" gives 3).
    static int timedTestMinutes(const QString& minutesText);

    // The text of the rows of a timed test of these seconds ("Ups Selftest 300 Seconds").
    static QString timedText(double seconds);

private:
    void countdownTick(bool timed);
    void zeroOnSerialCancel();
    void cancelWatchTick();
    void okClicked() override;
    void onUnload() override;
    void writeRows(const QString& text);

    MonitorContext& ctx_;
    MainForm& form_;
    SelfTestState& state_;
    SelfTestCommands& commands_;
    QLabel* Label2_;
    Timer* Timer1_;
    Timer* Timer3_;
    Timer* Timer4_;
    SelfTestKind kind_ = SelfTestKind::TenSeconds;
};

}  // namespace lumora
