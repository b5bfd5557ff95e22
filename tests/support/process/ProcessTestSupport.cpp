/*
 * Gives process tests their helpers: finding and copying built programs, reading rows from SQLite
 * record files, and polling until something holds. eventTexts() is queryRows() with a fixed query
 * and the time cut off. Each query opens a connection of its own and removes it again, so nothing
 * stays open between polls.
 */
#include "ProcessTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

#include <atomic>

namespace lumora::test {

QString builtProgram(const QString& name) {
    const QString dir =
        qEnvironmentVariable("LUMORA_PROGRAM_DIR", QStringLiteral(LUMORA_BUILD_PROGRAM_DIR));
    return QDir(dir).filePath(name);
}

bool installPrograms(const QString& folder, const QStringList& names) {
    for (const QString& name : names) {
        const QString from = builtProgram(name);
        const QString to = QDir(folder).filePath(name);
        // Fails if the target already exists, as QFile::copy does not overwrite. Programs copied
        // earlier in the loop stay in the folder.
        if (!QFile::copy(from, to)) return false;
        QFile::setPermissions(to, QFile::permissions(from));
    }
    return true;
}

QStringList queryRows(const QString& folder, const QString& file, const QString& sql) {
    static std::atomic<int> serial{0};
    QStringList out;
    // The atomic counter gives each call its own connection name, "process-test-rows-1" and then
    // "-2", even from several threads.
    const QString name = QStringLiteral("process-test-rows-%1").arg(++serial);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QDir(folder).filePath(file));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (QFile::exists(db.databaseName()) && db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql))
                while (q.next()) {
                    QStringList columns;
                    for (int i = 0; i < q.record().count(); ++i) columns << q.value(i).toString();
                    out << columns.join(u'|');
                }
        }
    }
    // Has to stay outside the block above: Qt wants the database object and its query destroyed
    // before their connection is removed.
    QSqlDatabase::removeDatabase(name);
    return out;
}

QStringList eventTexts(const QString& folder) {
    QStringList out = queryRows(folder, QStringLiteral("EventRecord.db"),
                                QStringLiteral("SELECT EventLine FROM record ORDER BY rowid"));
    // "yyyy-MM-dd HH:mm:ss" and four blanks stand before the event text.
    for (QString& line : out) line = line.mid(23);
    return out;
}

bool waitFor(const std::function<bool()>& pred, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (pred()) return true;
        QThread::msleep(50);
    }
    // Asked once more after the time is up, so a condition met during the last 50 ms sleep still
    // counts.
    return pred();
}

}  // namespace lumora::test
