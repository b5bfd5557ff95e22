#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <initializer_list>

struct sqlite3;
struct sqlite3_stmt;

namespace lumora {

// One statement compiled on an open SQLite connection and kept for as long as that connection
// stays open. The history sample runs the same few statements every few seconds; going through
// the SQLite library on the connection's own handle spares each run Qt's per-statement work
// (parameter names built per value, variants, an error object per call).
//
// A statement must be finalized (destroyed or replaced) before its connection is closed: a
// connection with a statement left over cannot close and would keep the file open.
class SqliteStatement {
public:
    SqliteStatement() = default;
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Compiles `sql` on `db`; an empty statement, with the reason in `why`, when it cannot be.
    static SqliteStatement prepare(sqlite3* db, const char* sql, QString& why);
    bool isValid() const { return stmt_ != nullptr; }

    // Binds the texts to the parameters from `first` on, in order (parameters count from 1). A
    // null text is bound as an empty one, never as NULL. The texts go in as UTF-8, the form the
    // files keep, from a buffer the statement holds: bound as UTF-16, each would be converted
    // and copied into memory of its own on every run.
    void bindTexts(int first, std::initializer_list<QStringView> texts);
    void bind(int index, qint64 value);

    enum class Step { Row, Done, Failed };
    // One step; on failure the connection's reason is in `why`.
    Step step(QString& why);
    qint64 int64At(int column) const;
    // NULL as a null variant, bytes as QByteArray, anything else as its text.
    QVariant valueAt(int column) const;
    // Makes the statement ready for its next run; the bound values are let go.
    void reset();

    // Runs a statement to its end and resets it: true when it ran through.
    bool run(QString& why);

    // Of the connection the statement belongs to, after its last run.
    qint64 changes() const;
    qint64 lastInsertRowid() const;

private:
    explicit SqliteStatement(sqlite3_stmt* stmt) : stmt_(stmt) {}
    sqlite3_stmt* stmt_ = nullptr;
    QByteArray texts_;  // the bound texts, one after the other
};

// The connection's reason for its last failure, never empty.
QString sqliteError(sqlite3* db);

}  // namespace lumora
