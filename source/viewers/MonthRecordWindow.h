#pragma once

#include <QString>
#include <QVariantList>
#include <QWidget>

#include "RecordTable.h"

class QDateEdit;
class QPushButton;

namespace lumora {

class Clock;
class MessageBoxService;
class RecordGrid;

// The daily event counts "Event Data ": the per-day counters of MonthRecord.db, newest day first.
// Changing either date picker searches the days from the start day to the end day; "Clear"
// deletes the days the grid shows.
class MonthRecordWindow : public QWidget {
    Q_OBJECT

public:
    MonthRecordWindow(Clock& clock, MessageBoxService& messages, const QString& programFolder,
                      QWidget* owner = nullptr);

    static constexpr const char* kEndBeforeStart =
        "End Date could not below Start Date,Please choice!";
    static constexpr const char* kAfterToday = "Date error,once more please!";
    static constexpr const char* kNothingFound = "No Event Record Where your Search!";
    // What the search says when there is no day at all to search in.
    static constexpr const char* kNoCurrentRecord = "No current record.";

private:
    enum class Picker { Start, End };
    void pickerChanged(Picker which);
    bool readGrid(const QString& select, const QVariantList& binds, QString* error);
    void clearDays();
    void message(const QString& text);

    Clock& clock_;
    MessageBoxService& messages_;
    RecordTable table_;
    RecordGrid* grid_ = nullptr;
    QDateEdit* start_ = nullptr;
    QDateEdit* end_ = nullptr;
    QPushButton* clear_ = nullptr;
    // The grid's last query, read again after Clear.
    QString select_;
    QVariantList binds_;
};

}  // namespace lumora
