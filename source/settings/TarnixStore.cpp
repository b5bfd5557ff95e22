/*
 * Stores saved documents as rows of a SQLite table through Qt's SQL classes. The constructor opens
 * the file and prepares the table, and open_ becomes true only when each of those steps has
 * succeeded; the row operations check it before they touch the table. Failures are returned as
 * false or -1 with the text kept in error_, which a later success does not clear, so read it only
 * after a failure.
 */
#include "TarnixStore.h"

#include <QAtomicInt>
#include <QSqlError>
#include <QSqlQuery>

#include "RecordTable.h"

namespace lumora {

namespace {
// Gives each store its own connection name; adding a second connection under a name in use would
// replace the first.
QAtomicInt connections;
}

TarnixStore::TarnixStore(const QString& databaseFile)
    : connection_(QStringLiteral("tarnix-%1").arg(connections.fetchAndAddRelaxed(1))) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db.setDatabaseName(databaseFile);
    // A list opened while another holds the file waits a moment rather than failing at once.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=3000"));
    if (!db.open()) {
        error_ = db.lastError().text();
        // The connection name stays registered even now, and the destructor removes it.
        return;
    }
    // The chain stops at the first statement that fails, so error_ describes that one.
    open_ = exec(QStringLiteral("PRAGMA journal_mode=WAL")) &&
            exec(QStringLiteral("PRAGMA synchronous=FULL")) &&
            exec(QStringLiteral("CREATE TABLE IF NOT EXISTS tarnix (\"Date\" TEXT, "
                                "\"SaveTime\" TEXT, \"WindowTitle\" TEXT, \"SaveFile\" TEXT)"));
}

TarnixStore::~TarnixStore() {
    {
        // The handle lives in its own block because removeDatabase() must not run while a
        // QSqlDatabase still refers to the connection. The false keeps the lookup from opening it
        // again.
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

QSqlDatabase TarnixStore::database() const {
    // The copy shares the store's connection, so callers must let go of it before the store is
    // destroyed.
    return QSqlDatabase::database(connection_, false);
}

bool TarnixStore::exec(const QString& sql) {
    QSqlQuery q(database());
    if (q.exec(sql)) return true;
    error_ = q.lastError().text();
    return false;
}

qint64 TarnixStore::number(const QString& sql) {
    if (!open_) return -1;
    QSqlQuery q(database());
    // A query that runs but yields no row also ends in -1, and the error text is then blank.
    if (!q.exec(sql) || !q.next()) {
        error_ = q.lastError().text();
        return -1;
    }
    return q.value(0).toLongLong();
}

int TarnixStore::rowCount() {
    return int(number(QStringLiteral("SELECT COUNT(*) FROM tarnix")));
}

bool TarnixStore::add(const SavedDocument& d) {
    // A key missing from the result file reads as empty text, as the list shows it.
    if (!open_) return false;
    QSqlQuery q(database());
    // A null QString is bound as SQL NULL, and COALESCE turns it into ''. This also keeps a
    // document without a date out of reach of removeUndated(), which looks for NULL only.
    q.prepare(
        QStringLiteral("INSERT INTO tarnix (\"Date\", \"SaveTime\", \"WindowTitle\", "
                       "\"SaveFile\") VALUES (COALESCE(?, ''), COALESCE(?, ''), "
                       "COALESCE(?, ''), COALESCE(?, ''))"));
    q.addBindValue(d.date);
    q.addBindValue(d.time);
    q.addBindValue(d.title);
    q.addBindValue(d.file);
    if (q.exec()) return true;
    error_ = q.lastError().text();
    return false;
}

bool TarnixStore::removeUndated() {
    return open_ && exec(QStringLiteral("DELETE FROM tarnix WHERE \"Date\" IS NULL"));
}

qint64 TarnixStore::lastRowId() {
    // MAX gives NULL on an empty table; turning it into 0 keeps that case apart from the -1 of a
    // failed read.
    return number(QStringLiteral("SELECT COALESCE(MAX(rowid), 0) FROM tarnix"));
}

bool TarnixStore::trimOldest(int limit, qint64 newestSeen) {
    if (!open_) return false;
    QSqlDatabase db = database();
    return trimOldestRows(db, QStringLiteral("tarnix"),
                          QStringLiteral("\"Date\", \"SaveTime\", rowid"), limit, newestSeen,
                          &error_);
}

bool TarnixStore::clear() {
    // SQLite numbers rows from 1 again once the table is empty, so a row id noted before this call
    // no longer marks the same point.
    return open_ && exec(QStringLiteral("DELETE FROM tarnix"));
}

}  // namespace lumora
