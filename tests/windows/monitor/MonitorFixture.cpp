#include "MonitorFixture.h"

#include "IniFile.h"

#include <QApplication>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace lumora::test {

MonitorHarness::MonitorHarness() {
    context.links = &links;
    context.endProgram = [this](int code) { endedWith << code; };
}

MonitorHarness::~MonitorHarness() {
    form_.reset();
    for (QWidget* w : QApplication::topLevelWidgets()) delete w;
}

MainForm& MonitorHarness::form() {
    if (!form_) form_ = std::make_unique<MainForm>(context);
    return *form_;
}

QStringList MonitorHarness::events() const {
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

QString MonitorHarness::ini(const QString& section, const QString& key) const {
    return ReadIni(dir.ini(), section, key, "");
}

void MonitorHarness::setIni(const QString& section, const QString& key, const QString& value) const {
    WriteIni(dir.ini(), section, key, value);
}

}  // namespace lumora::test
