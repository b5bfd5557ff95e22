#pragma once

#include <QSqlDatabase>
#include <QString>

namespace lumora {

class Clock;

// The six value columns of a history row, already in the writer's value form.
struct HistoryValues {
    QString inputVoltage;
    QString outputVoltage;
    QString load;
    QString batteryLevel;
    QString temperature;
    QString frequency;

    // The form of the rows written at a link loss: every value "N/A".
    static HistoryValues notAvailable();
};

enum class HistoryPlacement { ThroughRing, OutsideRing };

// The monitor's three record files in the program folder: the event log (EventRecord.db, table
// `record`), the history ring (HistorRecord.db, table `HistoryData`) and the per-day counters
// (MonthRecord.db, table `MonthRecord`). Files and tables are created when missing.
//
// Every write stands alone: a write that fails (locked, damaged or missing file) loses only its
// own row, returns false and never throws; the caller goes on with its next step.
class RecordStores {
public:
    static constexpr int kHistoryRingSize = 1000;

    RecordStores(Clock& clock, const QString& programFolder);
    ~RecordStores();

    RecordStores(const RecordStores&) = delete;
    RecordStores& operator=(const RecordStores&) = delete;

    // Opens (and creates) the three files. Writes before open() reopen on demand.
    bool open();

    // Appends "<date> <time>    <text>" to the event log.
    bool AppendEventRow(const QString& text);
    // Writes one history row stamped now; through the ring it replaces the oldest row once the
    // table holds 1000 rows or more. An empty status leaves Status empty.
    bool WriteHistoryRow(const HistoryValues& values, const QString& status,
                         HistoryPlacement placement);
    // Adds one to today's counter "AC Fail", "Battery Low" or "Schedule Down".
    bool AddMonthRecord(const QString& counter);

    QString eventFile() const;
    QString historyFile() const;
    QString monthFile() const;

    // The text that starts every event line, e.g. "2026-03-07 15:05:00".
    static QString eventStamp(const QDateTime& when);

private:
    struct Impl;
    Impl* d_;
};

}  // namespace lumora
