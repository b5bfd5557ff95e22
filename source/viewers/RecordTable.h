#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace lumora {

// What one read of a record file gave: the column names, the rows and the rowid of each row, so
// that a later delete reaches exactly the rows that were read and none written since.
struct RecordRows {
    bool ok = false;
    QString error;
    QStringList columns;
    QList<QVariantList> values;
    QList<qint64> rowids;

    int size() const { return int(values.size()); }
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
    // Deletes the rows of table with these rowids in one transaction; a row that is already gone
    // is passed over. Either every row goes or none does.
    bool remove(const QString& table, const QList<qint64>& rowids, QString* error = nullptr) const;

    const QString& file() const { return file_; }

private:
    QString file_;
};

}  // namespace lumora
