/*
 * Builds a main window on a virtual clock and reads back what it left in the record databases and
 * the INI of its temporary folder. The constructor completes the context, form() creates the
 * window on first use, and the queries open a database connection for the length of one call. INI
 * values that start-up should see have to be written before the first form() call.
 */
#include "MonitorFixture.h"

#include "IniFile.h"

#include <QApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

namespace lumora::test {

MonitorHarness::MonitorHarness() {
    // The context points at the recorder, and the end of the program becomes an entry in
    // endedWith, so a test keeps running after an exit path.
    context.links = &links;
    context.endProgram = [this](int code) { endedWith << code; };
}

MonitorHarness::~MonitorHarness() {
    // The form goes through its owner first; the loop below would otherwise delete it and form_
    // would delete it again. The context and services are members and outlive this body.
    form_.reset();
    for (QWidget* w : QApplication::topLevelWidgets()) delete w;
}

MainForm& MonitorHarness::form() {
    if (!form_) {
        form_ = std::make_unique<MainForm>(context);
        // The desktop of these tests has a tray unless a test takes it away.
        form_->setTrayCheck([] { return true; });
    }
    return *form_;
}

QStringList MonitorHarness::events() const {
    // The inner block destroys db and q before removeDatabase, which must not run while the
    // connection is in use.
    QStringList out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "fixture-events");
        db.setDatabaseName(dir.file("EventRecord.db"));
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT EventLine FROM record ORDER BY rowid"));
            // "yyyy-MM-dd HH:mm:ss" and four blanks stand before the event text.
            while (q.next()) out << q.value(0).toString().mid(23);
        }
    }
    QSqlDatabase::removeDatabase("fixture-events");
    return out;
}

QStringList MonitorHarness::rows(const QString& file, const QString& sql) const {
    QStringList out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "fixture-rows");
        db.setDatabaseName(dir.file(file));
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(sql);
            while (q.next()) {
                QStringList columns;
                for (int i = 0; i < q.record().count(); ++i) columns << q.value(i).toString();
                out << columns.join(u'|');
            }
        }
    }
    QSqlDatabase::removeDatabase("fixture-rows");
    return out;
}

QStringList MonitorHarness::historyRows() const {
    return rows("HistorRecord.db",
                "SELECT Status, \"Input Voltage\", \"Output Voltage\", Load, \"Battery Level\", "
                "Temperature, Frequency FROM HistoryData ORDER BY rowid");
}

QString MonitorHarness::todaysCounts() const {
    const QStringList today = rows(
        "MonthRecord.db",
        QStringLiteral("SELECT \"AC Fail\", \"Battery Low\", \"Schedule Down\" FROM MonthRecord "
                       "WHERE Date = '%1'")
            .arg(clock.wallNow().date().toString(Qt::ISODate)));
    // value(0) turns an empty result into an empty string instead of failing on the index.
    return today.value(0);
}

QString MonitorHarness::ini(const QString& section, const QString& key) const {
    return ReadIni(dir.ini(), section, key, "");
}

void MonitorHarness::setIni(const QString& section, const QString& key, const QString& value) const {
    WriteIni(dir.ini(), section, key, value);
}

}  // namespace lumora::test
