#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class QSqlDatabase;

namespace lumora {

// Keeps a record table short without losing what is new: when table holds limit rows or more, its
// oldest rows (in the order orderBy names, rowid last) are deleted until limit - 1 remain, but
// only rows up to the row id newestSeen, so a row stored after the caller last looked is never one
// of them. True when nothing had to go or the delete succeeded; else false with the error text.
bool trimOldestRows(QSqlDatabase& db, const QString& table, const QString& orderBy, int limit,
                    qint64 newestSeen, QString* error);

// A row as a viewer read it: its rowid and the values of the columns that tell it from a row
// written later under the same rowid. SQLite gives the rowid of a deleted row to the next row
// once the rows above it are gone, so a rowid alone may name a newer row.
struct ReadRow {
    qint64 rowid = 0;
    QVariantList values;
};

// What one read of a record file gave: the column names, the rows and the rowid of each row, so
// that a later delete reaches exactly the rows that were read and none written since.
struct RecordRows {
    bool ok = false;
    QString error;
    QStringList columns;
    QList<QVariantList> values;
    QList<qint64> rowids;

    int size() const { return int(values.size()); }
    // Each row with the values of these columns, in the order given.
    QList<ReadRow> readRows(const QStringList& match) const;
};

// One record file of the program folder as the viewers use it: each call opens its own
// connection and lets the file go again, so a viewer never holds the file against the monitor's
// writers. A file that is missing is never created here (the monitor creates it with its table);
// a missing, locked or damaged file gives a failed result with its error text, never a throw.
class RecordTable {
public:
    static constexpr int kBusyTimeoutMs = 1000;

    explicit RecordTable(const QString& file);

    // Runs select, which must name `rowid` as its first column; binds are bound in order.
    RecordRows read(const QString& select, const QVariantList& binds = {}) const;
    // Deletes these rows of table in one transaction: each by its rowid, and only while the
    // columns named in match still hold the values that were read, so that a row written since
    // under a reused rowid stays. A row that is already gone is passed over. Either every row
    // goes or none does.
    bool remove(const QString& table, const QStringList& match, const QList<ReadRow>& rows,
                QString* error = nullptr) const;

    // trimOldestRows on this file.
    bool trimOldest(const QString& table, const QString& orderBy, int limit, qint64 newestSeen,
                    QString* error = nullptr) const;

    const QString& file() const { return file_; }

private:
    QString file_;
};

}  // namespace lumora
