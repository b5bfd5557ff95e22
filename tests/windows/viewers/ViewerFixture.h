#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QVariant>
#include <memory>

#include "RecordStores.h"
#include "TempFolder.h"
#include "VirtualClock.h"

namespace lumora::test {

// A program folder with the monitor's own record writer on a virtual clock, and direct access to
// the record files for what the writer cannot do (a day in the past, a held lock).
class ViewerFixture : public ::testing::Test {
protected:
    ViewerFixture() { records.open(); }

    // Runs one statement on a file of the folder; returns whether it succeeded.
    bool sql(const QString& file, const QString& statement, const QVariantList& binds = {}) {
        const QString name = QStringLiteral("viewer-test-sql");
        bool ok = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(folder.file(file));
            if (db.open()) {
                QSqlQuery q(db);
                q.prepare(statement);
                for (const QVariant& v : binds) q.addBindValue(v);
                ok = q.exec();
                q.finish();
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(name);
        return ok;
    }
    int count(const QString& file, const QString& table) {
        const QString name = QStringLiteral("viewer-test-count");
        int n = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(folder.file(file));
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table)) && q.next())
                    n = q.value(0).toInt();
                q.finish();
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(name);
        return n;
    }

    // Holds the write lock of a record file until released, as a writer in mid-write does.
    class WriteLock {
    public:
        explicit WriteLock(const QString& path) {
            db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lock"));
            db_.setDatabaseName(path);
            held_ = db_.open() && QSqlQuery(db_).exec(QStringLiteral("BEGIN EXCLUSIVE"));
        }
        ~WriteLock() {
            QSqlQuery(db_).exec(QStringLiteral("ROLLBACK"));
            db_.close();
            db_ = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("lock"));
        }
        bool held() const { return held_; }

    private:
        QSqlDatabase db_;
        bool held_ = false;
    };

    static QStringList column(QWidget& w, int c) {
        QStringList out;
        QAbstractItemModel* m = w.findChild<QTableView*>(QStringLiteral("MSFlexGrid1"))->model();
        for (int r = 0; r < m->rowCount(); ++r) out << m->index(r, c).data().toString();
        return out;
    }

    TempFolder folder;
    VirtualClock clock;
    RecordStores records{clock, folder.path()};
};

}  // namespace lumora::test
