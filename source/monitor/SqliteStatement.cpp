/*
 * Wraps one compiled SQLite statement: prepare() compiles it, values are bound, and then either
 * run() drives it to its end or the caller steps through the rows. Failure reasons are read from
 * the connection right after the failing call. Bound texts live in texts_, a buffer reused from
 * run to run, so SQLite makes no copy of them. A caller that steps by hand must call reset()
 * before binding again.
 */
#include "SqliteStatement.h"

#include <sqlite3.h>

#include <QStringEncoder>
#include <utility>

namespace lumora {

QString sqliteError(sqlite3* db) {
    const char* message = db ? sqlite3_errmsg(db) : nullptr;
    const QString text = message ? QString::fromUtf8(message).trimmed() : QString();
    return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(stmt_);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)), texts_(std::move(other.texts_)) {}

// The statement held so far is finalized before the other is taken over; without the self-check, a
// self-move would destroy the handle it is meant to keep.
SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(stmt_);
        stmt_ = std::exchange(other.stmt_, nullptr);
        texts_ = std::move(other.texts_);
    }
    return *this;
}

SqliteStatement SqliteStatement::prepare(sqlite3* db, const char* sql, QString& why) {
    sqlite3_stmt* stmt = nullptr;
    // Persistent: it stays compiled for the life of the connection.
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK ||
        !stmt) {
        // SQL without any statement in it compiles with SQLITE_OK but leaves stmt null, which is
        // why null also counts as a failure.
        why = sqliteError(db);
        sqlite3_finalize(stmt);
        return {};
    }
    return SqliteStatement(stmt);
}

void SqliteStatement::bindTexts(int first, std::initializer_list<QStringView> texts) {
    // Each text on its own: nothing of one is held over into the next.
    QStringEncoder toUtf8(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    qsizetype space = 1;  // an empty text needs a place to point at: no place binds NULL
    // requiredSpace gives the worst case, so the buffer has its full size before the first text is
    // written. It must not move after that, because SQLITE_STATIC leaves SQLite pointing into it.
    for (QStringView text : texts) space += toUtf8.requiredSpace(text.size());
    if (texts_.size() < space) texts_.resize(space);
    char* at = texts_.data();
    int index = first;
    for (QStringView text : texts) {
        char* const end = toUtf8.appendToBuffer(at, text);
        sqlite3_bind_text(stmt_, index++, at, int(end - at), SQLITE_STATIC);
        at = end;
    }
}

void SqliteStatement::bind(int index, qint64 value) {
    sqlite3_bind_int64(stmt_, index, value);
}

SqliteStatement::Step SqliteStatement::step(QString& why) {
    switch (sqlite3_step(stmt_)) {
        case SQLITE_ROW:
            return Step::Row;
        case SQLITE_DONE:
            return Step::Done;
        default:
            why = sqliteError(sqlite3_db_handle(stmt_));
            return Step::Failed;
    }
}

qint64 SqliteStatement::int64At(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

QVariant SqliteStatement::valueAt(int column) const {
    switch (sqlite3_column_type(stmt_, column)) {
        case SQLITE_NULL:
            return {};
        case SQLITE_BLOB:
            return QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt_, column)),
                              sqlite3_column_bytes(stmt_, column));
        default:
            return QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column)),
                sqlite3_column_bytes(stmt_, column));
    }
}

void SqliteStatement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

bool SqliteStatement::run(QString& why) {
    Step result = step(why);
    while (result == Step::Row) result = step(why);
    // Resets after a failure too: an unfinished statement could keep its lock on the file. The
    // reason is already copied into why.
    reset();
    return result == Step::Done;
}

qint64 SqliteStatement::changes() const {
    return sqlite3_changes(sqlite3_db_handle(stmt_));
}

qint64 SqliteStatement::lastInsertRowid() const {
    return sqlite3_last_insert_rowid(sqlite3_db_handle(stmt_));
}

}  // namespace lumora
