/*
 * Reads, deletes and trims rows of SQLite record files. The RecordTable calls go through
 * withDatabase, which opens a connection under a new name, runs the given work on it and removes
 * it again. A read splits each row into its rowid and its other values, kept in lists that share
 * one row index. readRows later pairs them up again for remove, which uses the values to check
 * that a rowid still means the same row.
 */
#include "RecordTable.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <functional>

namespace lumora {

namespace {

QAtomicInt connections;

// Runs work on a fresh connection to file, then removes the connection again.
bool withDatabase(const QString& file, QString* errorOut,
                  const std::function<bool(QSqlDatabase&, QString*)>& work) {
    QString scratch;
    QString* error = errorOut ? errorOut : &scratch;
    // Opening a missing file with SQLite would create an empty one, so its existence is checked
    // first.
    if (!QFileInfo(file).isFile()) {
        *error = QStringLiteral("Could not find file '%1'.").arg(file);
        return false;
    }
    // Adding a connection under a name in use would replace that connection; the atomic counter
    // keeps names apart even between threads.
    const QString name = QStringLiteral("lumora-viewer-%1").arg(connections.fetchAndAddRelaxed(1));
    bool ok = false;
    {
        // The inner block ends the life of this handle, and of the queries made in work, before
        // removeDatabase, which needs a connection nobody uses any more.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(
            QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(RecordTable::kBusyTimeoutMs));
        if (db.open()) {
            ok = work(db, error);
            db.close();
        } else {
            *error = db.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

}  // namespace

bool trimOldestRows(QSqlDatabase& db, const QString& table, const QString& orderBy, int limit,
                    qint64 newestSeen, QString* error) {
    // The table and column names are the fixed names of the program, never outside input.
    QSqlQuery count(db);
    if (!count.exec(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table)) || !count.next()) {
        *error = count.lastError().text();
        return false;
    }
    const qint64 rows = count.value(0).toLongLong();
    if (rows < limit) return true;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM \"%1\" WHERE rowid IN (SELECT rowid FROM \"%1\" WHERE "
                             "rowid <= ? ORDER BY %2 LIMIT ?)")
                  .arg(table, orderBy));
    q.addBindValue(newestSeen);
    // Leaves room for one more row: with limit 100 and 103 rows, 103 - 99 = 4 go and 99 stay.
    // Fewer go when not enough rows have a rowid up to newestSeen.
    q.addBindValue(rows - (limit - 1));
    if (q.exec()) return true;
    *error = q.lastError().text();
    return false;
}

QList<ReadRow> RecordRows::readRows(const QStringList& match) const {
    QList<int> at;
    for (const QString& name : match) at << int(columns.indexOf(name));
    QList<ReadRow> out;
    for (qsizetype r = 0; r < values.size(); ++r) {
        ReadRow row{rowids.value(r), {}};
        // A column the read did not have gives an empty QVariant. It binds as NULL, so remove then
        // matches a row only if that column is NULL.
        for (int c : at) row.values << (c >= 0 ? values[r].value(c) : QVariant());
        out << row;
    }
    return out;
}

RecordTable::RecordTable(const QString& file) : file_(file) {}

RecordRows RecordTable::read(const QString& select, const QVariantList& binds) const {
    RecordRows rows;
    rows.ok = withDatabase(file_, &rows.error, [&](QSqlDatabase& db, QString* error) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.prepare(select)) {
            *error = q.lastError().text();
            return false;
        }
        for (const QVariant& v : binds) q.addBindValue(v);
        if (!q.exec()) {
            *error = q.lastError().text();
            return false;
        }
        const QSqlRecord record = q.record();
        // Column 0 is the rowid and is kept apart, so columns and each line of values both start
        // at the select's second column and share their indexes.
        for (int c = 1; c < record.count(); ++c) rows.columns << record.fieldName(c);
        while (q.next()) {
            rows.rowids << q.value(0).toLongLong();
            QVariantList line;
            for (int c = 1; c < record.count(); ++c) line << q.value(c);
            rows.values << line;
        }
        // next() returns false at the end of the rows and on an error alike; only lastError tells
        // them apart.
        if (q.lastError().isValid()) {
            *error = q.lastError().text();
            return false;
        }
        return true;
    });
    // Rows fetched before an error are dropped, so a failed read is not taken for a short one.
    // Column names already gathered stay.
    if (!rows.ok) {
        rows.values.clear();
        rows.rowids.clear();
    }
    return rows;
}

bool RecordTable::remove(const QString& table, const QStringList& match, const QList<ReadRow>& rows,
                         QString* error) const {
    if (rows.isEmpty()) return true;
    return withDatabase(file_, error, [&](QSqlDatabase& db, QString* err) {
        QSqlQuery q(db);
        // Takes the write lock at once, so waiting for another writer happens here, up to the busy
        // timeout, before any row is deleted.
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
            *err = q.lastError().text();
            return false;
        }
        // The table and column names are the fixed names of the viewers, never outside input.
        QString sql = QStringLiteral("DELETE FROM \"%1\" WHERE rowid = ?").arg(table);
        // IS also matches NULL with NULL, where = would not, so a row with empty columns can still
        // be deleted.
        for (const QString& column : match) sql += QStringLiteral(" AND \"%1\" IS ?").arg(column);
        q.prepare(sql);
        for (const ReadRow& row : rows) {
            q.addBindValue(row.rowid);
            for (int c = 0; c < match.size(); ++c) q.addBindValue(row.values.value(c));
            // A delete that matches no row still succeeds, which is how rows already gone or
            // rewritten are passed over.
            if (!q.exec()) {
                *err = q.lastError().text();
                // Undoes the deletes of the earlier rows in this loop as well.
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
                return false;
            }
        }
        if (!QSqlQuery(db).exec(QStringLiteral("COMMIT"))) {
            *err = db.lastError().text();
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            return false;
        }
        return true;
    });
}

bool RecordTable::trimOldest(const QString& table, const QString& orderBy, int limit,
                             qint64 newestSeen, QString* error) const {
    return withDatabase(file_, error, [&](QSqlDatabase& db, QString* err) {
        return trimOldestRows(db, table, orderBy, limit, newestSeen, err);
    });
}

}  // namespace lumora
