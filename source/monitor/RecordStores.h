#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>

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

    // The USB form: the poll's texts joined with their units as they stand (the leading blank of
    // a number stays). A temperature of "N/A" (no sensor) is stored as "N/A", otherwise as
    // "<F> F(<C> C)".
    struct UsbTexts {
        QString inputVoltage;
        QString outputVoltage;
        QString loadPercent;
        QString batteryLevelText;
        QString frequency;
        QString temperatureF;
        QString temperatureC;
    };
    static HistoryValues usbForm(const UsbTexts& usb);
};

enum class HistoryPlacement { ThroughRing, OutsideRing };

// The monitor's three record files in the program folder: the event log (EventRecord.db, table
// `record`), the history ring (HistorRecord.db, table `HistoryData`) and the per-day counters
// (MonthRecord.db, table `MonthRecord`). Files and tables are created when missing.
//
// Every write stands alone: a write that fails (locked, damaged or missing file) loses only its
// own row, returns false and never throws; the caller goes on with its next step. The next write
// opens the file again. A file that is not a database is left as it is, never replaced. Each
// failure is written to standard error with the file and the reason.
//
// Commits press their rows to the disk, except routine history samples (no Status), which take
// a lighter commit: a crash may lose the last samples, never an event row, a history row that
// tells of an event, or a count.
class RecordStores {
public:
    static constexpr int kHistoryRingSize = 1000;
    // How long a write waits for a viewer or another connection that holds the file.
    static constexpr int kDefaultBusyTimeoutMs = 3000;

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
    // Adds one to today's counter "AC Fail", "Battery Low" or "Schedule Down". Any other name
    // writes nothing and returns false.
    bool AddMonthRecord(const QString& counter);

    QString eventFile() const;
    QString historyFile() const;
    QString monthFile() const;

    // Told of the first failure of a store after it last wrote (or since start): the file and
    // the reason. The next failure of that store is told again only after a write has worked.
    using FailureHandler = std::function<void(const QString& file, const QString& reason)>;
    void setFailureHandler(FailureHandler handler);

    // Changes how long a write waits for a held file; the connections reopen with it.
    void setBusyTimeoutMs(int ms);

    // The text that starts every event line, e.g. "2026-03-07 15:05:00", the same in every
    // locale so that the order of the text is the order in time.
    static QString eventStamp(const QDateTime& when);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace lumora
