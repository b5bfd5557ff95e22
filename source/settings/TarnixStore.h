#pragma once

#include <QSqlDatabase>
#include <QString>

#include "TarnixResult.h"

namespace lumora {

// Table tarnix of TarnixRecord.db: the documents the closer saved, one row each with Date,
// SaveTime, WindowTitle and SaveFile. The file and the table are created when missing. The
// monitor may lose its power seconds after a write, so the journal is a write-ahead log synced
// in full; every value is bound, never spliced into the SQL.
class TarnixStore {
public:
    explicit TarnixStore(const QString& databaseFile);
    ~TarnixStore();
    TarnixStore(const TarnixStore&) = delete;
    TarnixStore& operator=(const TarnixStore&) = delete;

    bool isOpen() const { return open_; }
    QString error() const { return error_; }
    QSqlDatabase database() const;

    // -1 when the table cannot be read.
    int rowCount();
    bool add(const SavedDocument& document);
    // Rows without a date are left-overs of a failed write; they are removed at every opening.
    bool removeUndated();
    bool clear();
    // The row id of the newest row; 0 for an empty table, -1 when it cannot be read.
    qint64 lastRowId();
    // At limit rows or more, removes the oldest rows (by date and time of the save, then by the
    // order they were stored) until limit - 1 remain, but never a row stored after the row id
    // newestSeen.
    bool trimOldest(int limit, qint64 newestSeen);

private:
    bool exec(const QString& sql);
    // The first value of the query's first row as a number; -1 when it cannot be read.
    qint64 number(const QString& sql);

    QString connection_;
    bool open_ = false;
    QString error_;
};

}  // namespace lumora
