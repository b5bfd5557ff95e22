#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <optional>

#include "ScheduleStore.h"

class QWidget;

namespace lumora {

struct MonitorContext;
class ShutdownRoad;
class Timer;
class ScheduleWarningWindow;

// One weekly slot or special-date entry, with the local date and time of its shutdown.
struct ScheduleSlot {
    ScheduleFamily family = ScheduleFamily::Weekly;
    int k = 1;
    QDateTime at;
    friend bool operator==(const ScheduleSlot&, const ScheduleSlot&) = default;
};

// The schedule checks: ten times a second each running check works out how many seconds are left
// until today's scheduled shutdown and opens the one warning window once that time is within the
// warning lead ([AlarmMessage] ShutTimeMessage minutes). The links switch the four check timers
// of the main window (T_Everyday / T_Specialday on USB, SchemaEveryTime / SchemaSpecialTime on
// the serial port); the special-date check switches the weekly check of its own link.
//
// Every tick reads the keys afresh, so a saved schedule counts at the next tick. A slot whose date
// or time cannot be read is inactive: a damaged key never shuts the computer down.
class ScheduleChecks : public QObject {
    Q_OBJECT

public:
    // The warning lead when ShutTimeMessage holds no number above 0: the value the settings
    // window writes on its first run. A lead of 0 would never open the warning, and without the
    // warning a scheduled shutdown never happens.
    static constexpr int kFirstRunLeadMinutes = 60;

    ScheduleChecks(MonitorContext& context, ShutdownRoad& road, QWidget* mainForm);
    ~ScheduleChecks() override;

    // One pass of each check. weeklyOfLink is the weekly check timer of the same link.
    void weeklyTick();
    void specialTick(Timer* weeklyOfLink);

    // Seconds from now to the shut time of the slot last computed (negative once it has passed).
    int countdown() const { return countdown_; }
    // The slot that countdown() counts down to.
    std::optional<ScheduleSlot> dueSlot() const { return due_; }
    // Set from the moment a warning loads until a schedule editor saves successfully: no second
    // warning opens meanwhile.
    bool alarmShown() const { return alarmShown_; }
    void setAlarmShown(bool shown) { alarmShown_ = shown; }

    // The warning window while it is loaded, else nullptr.
    ScheduleWarningWindow* warning() const;

    // A schedule editor saved: the checks judge the new plan afresh; a warning that counts down
    // is called off (with its relief rows).
    void scheduleSaved();

    MonitorContext& context() { return ctx_; }
    ShutdownRoad& road() { return road_; }

private:
    void consider(const ScheduleSlot& slot, int seconds);
    int leadSeconds() const;
    QString read(const QString& key) const;
    void openWarning();

    MonitorContext& ctx_;
    ShutdownRoad& road_;
    int countdown_ = 0;
    std::optional<ScheduleSlot> due_;
    bool alarmShown_ = false;
    QPointer<ScheduleWarningWindow> warning_;
};

// Connects the checks to the four check timers of the main window (found by their names).
ScheduleChecks* installScheduleChecks(QWidget& mainForm, MonitorContext& context,
                                      ShutdownRoad& road);

}  // namespace lumora
