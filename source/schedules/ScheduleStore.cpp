/*
 * Turns schedule slots into key names and stored text and back, and does the clock arithmetic for
 * shutdown and restart. The functions keep no state and touch no file; callers read and write the
 * keys. For a shutdown, secondsUntil() gives the countdown, then restartAt() finds the moment
 * power should return and restoreMinutes() turns it into a delay.
 */
#include "ScheduleStore.h"

#include <algorithm>
#include <cmath>

namespace lumora::ScheduleStore {

namespace {
const QString kTimeForm = QStringLiteral("HH:mm:ss");
const QString kDateForm = QStringLiteral("yyyy-MM-dd");

// These words are part of the key names on file, so a changed word would leave the values already
// stored unread.
QString fieldWord(ScheduleField field) {
    switch (field) {
        case ScheduleField::ShutFlag:
            return QStringLiteral("ShutFlag");
        case ScheduleField::ShutYear:
            return QStringLiteral("ShutYear");
        case ScheduleField::ShutTime:
            return QStringLiteral("ShutTime");
        case ScheduleField::RebootFlag:
            return QStringLiteral("RebootFlag");
        case ScheduleField::RebootYear:
            return QStringLiteral("RebootYear");
        case ScheduleField::RebootTime:
            return QStringLiteral("RebootTime");
    }
    return {};
}
}  // namespace

QString prefix(ScheduleFamily family) {
    return family == ScheduleFamily::Weekly ? QStringLiteral("SchemaEvery")
                                            : QStringLiteral("SchemaSpecial");
}

QString key(ScheduleFamily family, ScheduleField field, int k) {
    return prefix(family) + fieldWord(field) + QString::number(k);
}

QString summaryKey(ScheduleFamily family, ScheduleField flag) {
    return prefix(family) + fieldWord(flag);
}

QString timeText(const QTime& time) {
    return time.toString(kTimeForm);
}
QString dateText(const QDate& date) {
    return date.toString(kDateForm);
}

std::optional<QTime> parseTime(const QString& text) {
    const QString t = text.trimmed();
    // The length is tested before Qt parses: 7:05:00 has 7 characters instead of 8 and is turned
    // down here.
    if (t.size() != kTimeForm.size()) return std::nullopt;
    const QTime time = QTime::fromString(t, kTimeForm);
    if (!time.isValid()) return std::nullopt;
    return time;
}

std::optional<QDate> parseDate(const QString& text) {
    const QString t = text.trimmed();
    if (t.size() != kDateForm.size()) return std::nullopt;
    const QDate date = QDate::fromString(t, kDateForm);
    if (!date.isValid()) return std::nullopt;
    return date;
}

std::optional<double> numberOf(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

bool flagIsOne(const QString& text) {
    const auto v = numberOf(text);
    return v && *v == 1.0;
}

bool flagIsNonZero(const QString& text) {
    const auto v = numberOf(text);
    return v && *v != 0.0;
}

int weekdaySlot(const QDate& date) {
    return date.dayOfWeek();
}

QDateTime localDateTime(const QDate& date, const QTime& time) {
    const QDateTime at(date, time);
    if (at.isValid() || !date.isValid() || !time.isValid()) return at;
    // In the gap: count from the offset in force at the start of the day.
    const int offset = QDateTime(date, QTime(0, 0)).offsetFromUtc();
    // With a start-of-day offset of one hour ahead of UTC, 02:30 becomes 01:30 UTC, which
    // toLocalTime() shows as 03:30.
    return QDateTime(date, time, Qt::OffsetFromUTC, offset).toLocalTime();
}

int secondsUntil(const QDateTime& at, const QDateTime& now) {
    // secsTo() drops fractions, so now loses its milliseconds first: at 12:00:00.600 a shutdown at
    // 12:00:10 is 10 seconds away, not 9.
    return int(now.addMSecs(-now.time().msec()).secsTo(at));
}

QDateTime restartAt(const QDateTime& shutAt, const QTime& restartTime,
                    const std::optional<QDate>& restartDate) {
    const QTime time(restartTime.hour(), restartTime.minute());
    QDate date = restartDate.value_or(shutAt.date());
    // The day is added on the calendar, before the conversion to local time, so a restart at 07:00
    // stays at 07:00 after a night of 23 or 25 hours.
    if (!restartDate && time < shutAt.time()) date = date.addDays(1);
    return localDateTime(date, time);
}

std::optional<int> restoreMinutes(const QDateTime& restoreAt, const QDateTime& now) {
    if (!restoreAt.isValid() || !now.isValid()) return std::nullopt;
    QDateTime from = now;
    // Without this cut, 22:00:40 to 22:05 would give 4 minutes instead of 5.
    from.setTime(QTime(now.time().hour(), now.time().minute()));
    const qint64 minutes = from.secsTo(restoreAt) / 60;
    if (minutes <= 0) return std::nullopt;
    // The cap is applied in 64 bits, before the cast to int could overflow.
    return int(std::min<qint64>(minutes, kNoRestoreMinutes));
}

}  // namespace lumora::ScheduleStore
