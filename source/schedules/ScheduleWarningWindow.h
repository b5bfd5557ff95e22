#pragma once

#include "AlarmWindow.h"
#include "ScheduleStore.h"

class QCloseEvent;
class QLabel;

namespace lumora {

class ScheduleChecks;
class Timer;

// frmSchemaAlrm, the warning of a scheduled shutdown: borderless, no task-bar button, a blinking
// warning sign and, twice a second, "System ShutDown After <n> Seconds" from the checks'
// countdown. Its "O K" hides it for five seconds; nothing in it stops the shutdown. When the
// countdown runs out it closes and hands the scheduled command (with the slot's restore minutes)
// to the shutdown road.
//
// Loading writes the warning rows; every closing adds one to today's "Schedule Down". A warning
// called off by a saved schedule also writes the relief rows.
class ScheduleWarningWindow : public AlarmWindow {
    Q_OBJECT

public:
    static constexpr qint64 kReshowAfterMs = 5000;
    static const QString kWarningEvent;   // " Schedule Setting Time Up Warning"
    static const QString kWarningStatus;  // "Schedule Setting Time Up Warning"
    static const QString kRelieveText;    // " Schedule Setting Time Up Relieve"

    enum class Closing { CountdownEnded, CalledOff };

    explicit ScheduleWarningWindow(ScheduleChecks& checks);

    // Shows the window, loading it (rows, gate closed) the first time, bound to the slot.
    void open(const ScheduleSlot& slot);
    void closeWarning(Closing how);

    QLabel* countdownLabel() const { return countdownText_; }
    // The slot this warning counts down to, and the seconds left until its shutdown (negative
    // once it has passed).
    const ScheduleSlot& slot() const { return slot_; }
    int secondsLeft() const;

private:
    void okClicked() override;
    void closeEvent(QCloseEvent* event) override;
    void onUnload() override;
    void countdownTick();
    void countdownEnded();
    void writeHistory(const QString& status);

    ScheduleChecks& checks_;
    QLabel* countdownText_ = nullptr;
    Timer* reshow_ = nullptr;
    Closing closing_ = Closing::CalledOff;
    ScheduleSlot slot_;
};

}  // namespace lumora
