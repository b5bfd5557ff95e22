#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <optional>

namespace lumora {

// The two shutdown schedules live as keys of [Schema] in UpsConfigure.ini; nothing keeps a copy.
// A key is the family prefix, a field word and the slot number (1..7) as one digit:
// SchemaEveryShutTime3, SchemaSpecialRebootYear7; the summary flags carry no digit.
//
// Dates and times are stored in one form whatever the desktop's language or region, so a file
// written under one locale reads back the same under another: dates "yyyy-MM-dd", times of day
// "HH:mm:ss" (24-hour clock). An action that is off stores "None".
enum class ScheduleFamily { Weekly, Special };

inline constexpr int kScheduleSlots = 7;
// The restore minutes that tell the UPS not to restore power; also the most it can be told.
inline constexpr int kNoRestoreMinutes = 9999;

enum class ScheduleField { ShutFlag, ShutYear, ShutTime, RebootFlag, RebootYear, RebootTime };

// One weekly slot or special-date entry, with the local date and time of its shutdown.
struct ScheduleSlot {
    ScheduleFamily family = ScheduleFamily::Weekly;
    int k = 1;
    QDateTime at;
    friend bool operator==(const ScheduleSlot&, const ScheduleSlot&) = default;
};

namespace ScheduleStore {

inline const QString kSection = QStringLiteral("Schema");
inline const QString kOff = QStringLiteral("None");

QString prefix(ScheduleFamily family);
// The key of one slot; k is 1..7.
QString key(ScheduleFamily family, ScheduleField field, int k);
// The summary key: prefix + "ShutFlag" or "RebootFlag".
QString summaryKey(ScheduleFamily family, ScheduleField flag);

QString timeText(const QTime& time);
QString dateText(const QDate& date);
// A stored time or date, or nothing when the text is not exactly in the stored form (a missing,
// "None", hand-edited or damaged key): such a slot stays inactive, it never shuts down.
std::optional<QTime> parseTime(const QString& text);
std::optional<QDate> parseDate(const QString& text);

// The whole text as a number (outer blanks allowed), or nothing.
std::optional<double> numberOf(const QString& text);
// A flag is on only as the number 1: weekly shutdown flags, every restart flag.
bool flagIsOne(const QString& text);
// A flag is on as any number other than 0: the special-date shutdown flags.
bool flagIsNonZero(const QString& text);

// Monday 1 .. Sunday 7.
int weekdaySlot(const QDate& date);

// The local date and time of a stored date and time of day. A time that the clock skips when
// summer time begins (02:30 on that night) is the moment it would have shown without the jump
// (03:30 summer time), so the slot still comes, an hour of wall time later.
QDateTime localDateTime(const QDate& date, const QTime& time);

// Whole seconds from now, taken to the second, to the shutdown at: 0 during the shut second,
// negative once it has passed. Real seconds, so a change to or from summer time counts as it is.
int secondsUntil(const QDateTime& at, const QDateTime& now);
// The local date and time at which the UPS is to restore power after a shutdown at shutAt: the
// restart time (to the minute) on restartDate when the slot has one; otherwise on the shutdown's
// day, or on the next day when the restart is earlier on the clock than the shutdown (a weekly
// shutdown at 22:00 with a restart at 07:00 restarts the next morning).
QDateTime restartAt(const QDateTime& shutAt, const QTime& restartTime,
                    const std::optional<QDate>& restartDate);
// The minutes after which the UPS restores power: the real time from now to restoreAt, both taken
// to the minute (seconds play no part), so a change to or from summer time in between counts as
// the hour it is. Capped at 9999; nothing when the restart is not ahead (no restore).
std::optional<int> restoreMinutes(const QDateTime& restoreAt, const QDateTime& now);

}  // namespace ScheduleStore

}  // namespace lumora
