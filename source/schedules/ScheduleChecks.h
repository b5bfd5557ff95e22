#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <optional>

#include "ScheduleStore.h"

class QFileSystemWatcher;
class QWidget;

namespace lumora {

struct MonitorContext;
class ShutdownRoad;
class Timer;
class ScheduleWarningWindow;

// The schedule checks: each running check works out how many seconds are left until today's
// scheduled shutdown and opens the one warning window once that time is within the warning lead
// ([AlarmMessage] ShutTimeMessage minutes). Tomorrow's slots count too once their lead has begun:
// a shutdown shortly after midnight (00:00:00 included) is warned of from the evening before, a
// full lead ahead. The warning is bound to its slot's date and time, so it shuts down at that
// slot's time on its own day, and ends for that slot even when its end comes late.
//
// The links switch the four check timers of the main window (T_Everyday / T_Specialday on USB,
// SchemaEveryTime / SchemaSpecialTime on the serial port); the special-date check switches the
// weekly check of its own link. These timers are switches only: the checks of a switched-on timer
// run in each pass of the checks' own wake-up timer. Passes come ten times a second only while a
// slot is within its lead or within a minute of it (and while a warning is open); otherwise the
// next pass comes when the next slot's lead is a minute away, when the settings file changes, at
// midnight, or at the latest after kIdleRecheckMs, so that a suspend (which stops the monotonic
// clock the timers run on) or a change of the system clock is noticed soon after.
//
// Every pass reads the keys afresh, so a saved schedule counts at the next pass. A slot whose date
// or time cannot be read is inactive: a damaged key never shuts the computer down.
class ScheduleChecks : public QObject {
    Q_OBJECT

public:
    // The warning lead when ShutTimeMessage holds no number above 0: the value the settings
    // window writes on its first run. A lead of 0 would never open the warning, and without the
    // warning a scheduled shutdown never happens.
    static constexpr int kFirstRunLeadMinutes = 60;
    static constexpr qint64 kTickMs = 100;
    static constexpr qint64 kIdleRecheckMs = 60'000;
    // How long before a slot's lead, and after its shutdown, the passes come every kTickMs.
    static constexpr qint64 kMarginMs = 60'000;

    ScheduleChecks(MonitorContext& context, ShutdownRoad& road, QWidget* mainForm);
    ~ScheduleChecks() override;

    // The check timers of one link, as switched by that link.
    void addLink(Timer* weekly, Timer* special);
    // Watches the settings file in the program folder; a change brings a pass at once.
    void watchSettings();
    // The checks' own wake-up timer.
    Timer* wakeTimer() const { return wake_; }

    // Seconds from now to the shut time of the slot last computed (negative once it has passed).
    int countdown() const { return countdown_; }
    // The slot that countdown() counts down to.
    std::optional<ScheduleSlot> dueSlot() const { return due_; }
    // Set from the moment a warning loads until a schedule editor saves successfully, or until a
    // new day begins with no warning loaded: meanwhile no second warning opens for a slot of the
    // day it was set on (one of the next day, due shortly after midnight, is still warned of).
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
    // Runs the checks of every switched-on timer, then sets the time of the next pass.
    void pass();
    // The special-date check of one link: the slots it judges; it switches the weekly check of
    // its link (weeklyOfLink) off on a day that a special date names and on on other days.
    QList<ScheduleSlot> specialCheck(Timer* weeklyOfLink, const QDate& today);
    qint64 nextPassInMs(const QDateTime& now) const;
    // Every slot the checks would judge today: today's slots and tomorrow's, whichever check is
    // switched on.
    QList<ScheduleSlot> slotsAhead(const QDate& today) const;
    void settingsMayHaveChanged();

    // The day's weekly slot, or nothing when it is not set or its time cannot be read.
    std::optional<ScheduleSlot> weeklySlot(const QDate& day) const;
    // Tomorrow's weekly slot, unless a special date wins then.
    std::optional<ScheduleSlot> tomorrowsWeeklySlot(const QDate& today) const;
    // Today's weekly slot and tomorrow's.
    QList<ScheduleSlot> weeklySlots(const QDate& today) const;
    // The flagged special entries dated today or tomorrow.
    struct SpecialEntries {
        QList<ScheduleSlot> slots;
        bool anyFlagged = false;
        bool anyToday = false;
    };
    SpecialEntries specialEntries(const QDate& today) const;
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
    Timer* wake_ = nullptr;
    QList<std::pair<Timer*, Timer*>> links_;
    QFileSystemWatcher* watcher_ = nullptr;
    QByteArray settingsStamp_;
};

// Connects the checks to the four check timers of the main window (found by their names).
ScheduleChecks* installScheduleChecks(QWidget& mainForm, MonitorContext& context,
                                      ShutdownRoad& road);

}  // namespace lumora
