#include "RecordStores.h"

#include <sqlite3.h>

#include <QDir>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>
#include <cstring>
#include <map>
#include <optional>

#include "Clock.h"
#include "Diagnostics.h"
#include "HistoryRingOrder.h"
#include "SqliteStatement.h"
#include "TextForms.h"

namespace lumora {

namespace {

// Column lists are fixed texts of this file; nothing a caller passes ever becomes part of SQL.
// `record` keeps EventLine first, as the event-log viewer reads it by position; Id keeps the
// order of insertion.
const char* const kEventSchema[] = {
    "CREATE TABLE IF NOT EXISTS record (EventLine TEXT, Id INTEGER PRIMARY KEY)",
};
// No index on HistoryData: no query on its 1000 rows needs one (the ring's choice of the oldest
// row and the viewers' order are one pass over a few dozen pages), and every sample rewrites Date
// and Time, so an index on them would cost a second page written to the disk for each row.
const char* const kHistorySchema[] = {
    "CREATE TABLE IF NOT EXISTS HistoryData (Date TEXT, Time TEXT, \"Input Voltage\" TEXT, "
    "\"Output Voltage\" TEXT, Load TEXT, \"Battery Level\" TEXT, Temperature TEXT, "
    "Frequency TEXT, Status TEXT)",
};
// Files written before kept an index on (Date, Time); it goes when such a file is opened. A file
// that cannot give it up now (held by another writer) is written all the same, and asked again
// at its next open.
const char* const kHistoryTidying[] = {
    "DROP INDEX IF EXISTS HistoryDataByTime",
};
const char* const kMonthSchema[] = {
    "CREATE TABLE IF NOT EXISTS MonthRecord (Date TEXT, \"AC Fail\" INTEGER NOT NULL DEFAULT 0, "
    "\"Battery Low\" INTEGER NOT NULL DEFAULT 0, \"Schedule Down\" INTEGER NOT NULL DEFAULT 0)",
};

enum class Durability { Unknown, Full, Normal };

// Orders the compiled statements of a connection by their text.
struct SqlTextLess {
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

// One record file with its own connection. The connection is opened on demand and closed after
// any failure, so the next write starts from a fresh open (the file may have been released,
// repaired or put back in the meantime).
class Store {
public:
    template <std::size_t N>
    Store(const QString& file, const char* const (&schema)[N], const QString& connectionName)
        : file_(file),
          connection_(connectionName),
          db_(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName)) {
        for (const char* statement : schema) schema_ << QString::fromLatin1(statement);
    }

    template <std::size_t N>
    void setTidying(const char* const (&statements)[N]) {
        for (const char* statement : statements) tidying_ << QString::fromLatin1(statement);
    }

    ~Store() {
        close();
        db_ = QSqlDatabase();  // the last handle goes before the connection is removed
        QSqlDatabase::removeDatabase(connection_);
    }

    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    const QString& file() const { return file_; }

    void setBusyTimeoutMs(int ms) {
        busyTimeoutMs_ = ms;
        close();
    }

    // The open connection, or false (the reason noted) when the file cannot be used now.
    bool ensureOpen() {
        // A file removed (or replaced) while open would swallow rows into an unlinked inode:
        // start afresh.
        if (handle_ && !hasMoved()) return true;
        if (!db_.isValid()) return fail(QStringLiteral("the SQLite driver is missing"));
        close();
        db_.setDatabaseName(file_);
        db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs_));
        if (!db_.open()) return fail(db_.lastError().text());
        const QVariant handle = db_.driver()->handle();
        if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) {
            close();
            return fail(QStringLiteral("the SQL driver gives no SQLite connection"));
        }
        handle_ = *static_cast<sqlite3* const*>(handle.constData());
        QSqlQuery q(db_);
        // The last rows are written seconds before the power goes: every commit reaches the disk.
        // A file that is not a database fails here and is left untouched.
        bool ok = q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) &&
                  q.exec(QStringLiteral("PRAGMA synchronous=FULL"));
        for (const QString& statement : schema_) ok = ok && q.exec(statement);
        const QString why = q.lastError().text();
        q.finish();
        if (!ok) {
            close();
            return fail(why);
        }
        for (const QString& statement : tidying_) {
            if (!q.exec(statement))
                qCDebug(lcRecords).noquote() << "Left for the next open of" << file_ << ":"
                                             << statement << ":" << q.lastError().text();
            q.finish();
        }
        synchronous_ = Durability::Full;
        ++generation_;
        return true;
    }

    // Counts the connections opened: what was read through one holds only while it is open.
    quint64 generation() const { return generation_; }

    // The statement of this text, compiled once for the open connection: a routine sample runs
    // the same few statements every few seconds. nullptr (and the reason noted) when it cannot
    // be compiled. The statements go with the connection, which goes after any failure.
    SqliteStatement* statement(const char* sql) {
        const auto it = statements_.find(sql);
        if (it != statements_.end()) return &it->second;
        QString why;
        SqliteStatement compiled = SqliteStatement::prepare(handle_, sql, why);
        if (!compiled.isValid()) {
            fail(why);
            return nullptr;
        }
        return &statements_.emplace(sql, std::move(compiled)).first->second;
    }

    // How hard a commit presses its rows to the disk. Set between writes, never inside one.
    bool setDurability(Durability wanted) {
        if (synchronous_ == wanted) return true;
        const bool ok = sqlite3_exec(handle_,
                                     wanted == Durability::Full ? "PRAGMA synchronous=FULL"
                                                                : "PRAGMA synchronous=NORMAL",
                                     nullptr, nullptr, nullptr) == SQLITE_OK;
        if (ok) synchronous_ = wanted;
        return ok;
    }

    // Why the last write failed.
    const QString& error() const { return error_; }
    // Notes why a write failed and returns false, for the caller to return.
    bool fail(const QString& why) {
        error_ = why.trimmed().isEmpty() ? QStringLiteral("unknown error") : why.trimmed();
        return false;
    }

    QSqlDatabase& db() { return db_; }

    // Ends a write: on failure undoes what the write began and drops the connection. why: the
    // failed statement's error.
    bool finish(bool ok, bool inTransaction, const QString& why = {}) {
        QString reason = why;
        if (inTransaction) {
            if (ok) {
                SqliteStatement* commit = statement("COMMIT");
                ok = commit && commit->run(reason);
                if (!commit) reason = error_;
            }
            if (!ok) sqlite3_exec(handle_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        if (!ok) {
            close();
            return fail(reason);
        }
        return true;
    }

    // True while the store's writes fail, from the first failure to the next write that works.
    bool failing = false;

    // Drops the connection; the compiled statements go first, or it could not close.
    void close() {
        statements_.clear();
        handle_ = nullptr;
        synchronous_ = Durability::Unknown;
        db_.close();
    }

private:
    // Whether the file the connection writes has been removed or replaced since it was opened.
    bool hasMoved() const {
        int moved = 0;
        return sqlite3_file_control(handle_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK ||
               moved != 0;
    }

    QString file_;
    QString connection_;
    QSqlDatabase db_;            // held, not looked up by its name at every write
    sqlite3* handle_ = nullptr;  // db_'s own SQLite connection; set while it is open
    QStringList schema_;
    QStringList tidying_;
    std::map<const char*, SqliteStatement, SqlTextLess> statements_;
    quint64 generation_ = 0;
    int busyTimeoutMs_ = RecordStores::kDefaultBusyTimeoutMs;
    Durability synchronous_ = Durability::Unknown;
    QString error_;
};

// The three counters by the names the writers use; the fixed column text is what reaches SQL.
const char* monthCounterColumn(const QString& counter) {
    if (counter == QLatin1String("AC Fail")) return "\"AC Fail\"";
    if (counter == QLatin1String("Battery Low")) return "\"Battery Low\"";
    if (counter == QLatin1String("Schedule Down")) return "\"Schedule Down\"";
    return nullptr;
}

QString connectionPrefix() {
    static std::atomic<quint64> next{0};
    return QStringLiteral("lumora-records-%1-").arg(++next);
}

}  // namespace

HistoryValues HistoryValues::notAvailable() {
    const QString na = QStringLiteral("N/A");
    return {na, na, na, na, na, na};
}

HistoryValues HistoryValues::usbForm(const UsbTexts& usb) {
    HistoryValues v;
    v.inputVoltage = usb.inputVoltage + QLatin1Char('V');
    v.outputVoltage = usb.outputVoltage + QLatin1Char('V');
    v.load = usb.loadPercent + QLatin1Char('%');
    v.batteryLevel = usb.batteryLevelText;
    v.frequency = usb.frequency + QLatin1String("Hz");
    v.temperature =
        usb.temperatureF.trimmed() == QLatin1String("N/A")
            ? QStringLiteral("N/A")
            : usb.temperatureF + QLatin1String(" F(") + usb.temperatureC + QLatin1String(" C)");
    return v;
}

struct RecordStores::Impl {
    Impl(Clock& c, const QString& folder, const QString& prefix)
        : clock(c),
          event(QDir(folder).filePath(QStringLiteral("EventRecord.db")), kEventSchema,
                prefix + QStringLiteral("event")),
          history(QDir(folder).filePath(QStringLiteral("HistorRecord.db")), kHistorySchema,
                  prefix + QStringLiteral("history")),
          month(QDir(folder).filePath(QStringLiteral("MonthRecord.db")), kMonthSchema,
                prefix + QStringLiteral("month")) {
        history.setTidying(kHistoryTidying);
    }

    Clock& clock;
    Store event;
    Store history;
    Store month;
    RecordStores::FailureHandler onFailure;

    // The history rows by time, as last read or written through the history connection. It
    // stands while that connection is the one it was read through and no other connection has
    // committed a change to the file since (a viewer's Clear, another program).
    HistoryRingOrder order;
    std::optional<quint64> orderConnection;
    qint64 orderDataVersion = 0;

    // Brings the order up to date inside a write transaction; false with the reason in why.
    bool currentOrder(QString& why) {
        SqliteStatement* version = history.statement("PRAGMA data_version");
        if (!version) {
            why = history.error();
            return false;
        }
        const bool read = version->step(why) == SqliteStatement::Step::Row;
        const qint64 dataVersion = read ? version->int64At(0) : 0;
        version->reset();
        if (!read) return false;
        if (orderConnection == history.generation() && orderDataVersion == dataVersion) return true;
        orderConnection.reset();
        order.clear();
        SqliteStatement* rows = history.statement("SELECT rowid, Date, Time FROM HistoryData");
        if (!rows) {
            why = history.error();
            return false;
        }
        SqliteStatement::Step step;
        while ((step = rows->step(why)) == SqliteStatement::Step::Row)
            order.set(rows->int64At(0), rows->valueAt(1), rows->valueAt(2));
        rows->reset();
        if (step != SqliteStatement::Step::Done) {
            order.clear();
            return false;
        }
        orderConnection = history.generation();
        orderDataVersion = dataVersion;
        return true;
    }

    // Every failed write goes to standard error with its file and reason; the first of a run of
    // failures of one store also goes to the handler, which tells the user once.
    bool report(Store& store, bool ok) {
        if (ok) {
            store.failing = false;
            return true;
        }
        qCWarning(lcRecords).noquote()
            << "Cannot write to" << QDir::toNativeSeparators(store.file()) << ":" << store.error();
        if (!store.failing) {
            store.failing = true;
            if (onFailure) onFailure(store.file(), store.error());
        }
        return false;
    }
};

RecordStores::RecordStores(Clock& clock, const QString& programFolder)
    : d_(std::make_unique<Impl>(clock, programFolder, connectionPrefix())) {}

RecordStores::~RecordStores() = default;

bool RecordStores::open() {
    const bool event = d_->event.ensureOpen();
    const bool history = d_->history.ensureOpen();
    const bool month = d_->month.ensureOpen();
    return event && history && month;
}

QString RecordStores::eventStamp(const QDateTime& when) {
    return dateDigits(when.date()) + QLatin1Char(' ') + timeDigits(when.time());
}

bool RecordStores::AppendEventRow(const QString& text) {
    const QDateTime now = d_->clock.wallNow();
    Store& store = d_->event;
    if (!store.ensureOpen()) return d_->report(store, false);
    SqliteStatement* insert = store.statement("INSERT INTO record (EventLine) VALUES (?)");
    if (!insert) return d_->report(store, store.finish(false, false, store.error()));
    const QString line = eventStamp(now) + QLatin1String("    ") + text;
    insert->bindTexts(1, {line});
    QString why;
    const bool ok = insert->run(why);
    return d_->report(store, store.finish(ok, false, why));
}

bool RecordStores::WriteHistoryRow(const HistoryValues& values, const QString& status,
                                   HistoryPlacement placement) {
    const Clock::WallFields now = d_->clock.wallFields();
    Store& store = d_->history;
    if (!store.ensureOpen()) return d_->report(store, false);
    // A routine sample may be the one a crash loses (the next comes in seconds); a row that
    // tells of an event is pressed to the disk like the event log's.
    store.setDurability(status.isEmpty() ? Durability::Normal : Durability::Full);
    // The write lock is taken before the rows are counted, so that the count, the choice of the
    // oldest row and its overwrite see no other writer in between.
    QString why;
    SqliteStatement* begin = store.statement("BEGIN IMMEDIATE");
    if (!begin || !begin->run(why))
        return d_->report(store, store.finish(false, false, begin ? why : store.error()));

    std::optional<qint64> reuse;  // the row to overwrite; none: a row is added
    bool ok = true;
    if (placement == HistoryPlacement::ThroughRing) {
        ok = d_->currentOrder(why);
        if (ok && d_->order.size() >= kHistoryRingSize) reuse = d_->order.oldest();
    }

    const QString date = dateDigits(now.date);
    const QString time = timeDigits(now.time);
    qint64 rowid = 0;
    if (ok) {
        SqliteStatement* write = store.statement(
            reuse ? "UPDATE HistoryData SET \"Input Voltage\" = ?, \"Output Voltage\" = ?, "
                    "Load = ?, \"Battery Level\" = ?, Frequency = ?, Temperature = ?, "
                    "Time = ?, Date = ?, Status = ? WHERE rowid = ?"
                  : "INSERT INTO HistoryData (\"Input Voltage\", \"Output Voltage\", Load, "
                    "\"Battery Level\", Frequency, Temperature, Time, Date, Status) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        if (write) {
            // A missing text is bound as an empty one: a reused row must not keep the old row's
            // event text.
            write->bindTexts(
                1, {values.inputVoltage, values.outputVoltage, values.load, values.batteryLevel,
                    values.frequency, values.temperature, time, date, status});
            if (reuse) write->bind(10, *reuse);
            ok = write->run(why) && write->changes() == 1;
            rowid = reuse ? *reuse : write->lastInsertRowid();
        } else {
            ok = false;
            why = store.error();
        }
    }
    if (!store.finish(ok, true, why)) return d_->report(store, false);
    if (d_->orderConnection == store.generation()) d_->order.set(rowid, date, time);
    return d_->report(store, true);
}

bool RecordStores::AddMonthRecord(const QString& counter) {
    const char* column = monthCounterColumn(counter);
    if (!column) return false;
    const QString col = QString::fromLatin1(column);
    const QString today = dateDigits(d_->clock.wallNow().date());
    Store& store = d_->month;
    if (!store.ensureOpen()) return d_->report(store, false);
    QSqlQuery q(store.db());
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return d_->report(store, store.finish(false, false, q.lastError().text()));

    q.prepare(
        QStringLiteral("SELECT rowid FROM MonthRecord WHERE Date = ? ORDER BY rowid LIMIT 1"));
    q.addBindValue(today);
    bool ok = q.exec();
    const QVariant row = ok && q.next() ? q.value(0) : QVariant();
    q.finish();

    if (ok) {
        if (row.isValid()) {
            q.prepare(
                QStringLiteral("UPDATE MonthRecord SET %1 = COALESCE(%1, 0) + 1 WHERE rowid = ?")
                    .arg(col));
            q.addBindValue(row);
        } else {
            // The named counter starts at 1, the other two at their default 0.
            q.prepare(QStringLiteral("INSERT INTO MonthRecord (Date, %1) VALUES (?, 1)").arg(col));
            q.addBindValue(today);
        }
        ok = q.exec() && q.numRowsAffected() == 1;
    }
    const QString why = q.lastError().text();
    q.finish();
    return d_->report(store, store.finish(ok, true, why));
}

QString RecordStores::eventFile() const {
    return d_->event.file();
}
QString RecordStores::historyFile() const {
    return d_->history.file();
}
QString RecordStores::monthFile() const {
    return d_->month.file();
}

void RecordStores::setFailureHandler(FailureHandler handler) {
    d_->onFailure = std::move(handler);
}

void RecordStores::setBusyTimeoutMs(int ms) {
    d_->event.setBusyTimeoutMs(ms);
    d_->history.setBusyTimeoutMs(ms);
    d_->month.setBusyTimeoutMs(ms);
}

}  // namespace lumora
