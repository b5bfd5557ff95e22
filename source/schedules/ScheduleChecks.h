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

// The schedule checks: ten times a second each running check works out how many seconds are left
// until today's scheduled shutdown and opens the one warning window once that time is within the
// warning lead ([AlarmMessage] ShutTimeMessage minutes). A shutdown at 00:00:00 belongs to the
// evening before: its warning opens within the lead as for any other time. The warning is bound
// to its slot's date and time, so it ends for that slot even when its end comes late, after
// midnight. The links switch the four check timers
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
    // Set from the moment a warning loads until a schedule editor saves successfully, or until a
    // new day begins with no warning loaded: no second warning opens meanwhile.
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
    // Today's weekly slot, or nothing when it is not set or its time cannot be read.
    std::optional<ScheduleSlot> weeklySlot(const QDate& day) const;
    // Whether a flagged special entry names the day.
    bool specialDayNamed(const QDate& day) const;
    // Counts down to the first of the slots still ahead (the one the warning is bound to, while
    // it is open).
    void judge(const QList<ScheduleSlot>& slots, const QDateTime& now);
    void consider(const ScheduleSlot& slot, int seconds);
    int leadSeconds() const;
    QString read(const QString& key) const;
    void openWarning(const ScheduleSlot& slot);

    MonitorContext& ctx_;
    ShutdownRoad& road_;
    int countdown_ = 0;
    std::optional<ScheduleSlot> due_;
    bool alarmShown_ = false;
    QDate gateClosedOn_;
    QPointer<ScheduleWarningWindow> warning_;
};

// Connects the checks to the four check timers of the main window (found by their names).
ScheduleChecks* installScheduleChecks(QWidget& mainForm, MonitorContext& context,
                                      ShutdownRoad& road);

}  // namespace lumora
