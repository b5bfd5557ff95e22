#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace lumora::test {

// A second connection to a record file, as a viewer window would hold one: reads rows back,
// fills tables quickly in one transaction, and holds the write lock on request.
class SqlFile {
public:
    explicit SqlFile(const QString& file)
        : name_(QStringLiteral("test-reader-%1").arg(++nextId())) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
        db.open();
    }
    ~SqlFile() {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    SqlFile(const SqlFile&) = delete;
    SqlFile& operator=(const SqlFile&) = delete;

    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }

    bool exec(const QString& sql, const QVariantList& values = {}) const {
        QSqlQuery q(db());
        q.prepare(sql);
        for (const QVariant& v : values) q.addBindValue(v);
        return q.exec();
    }

    // Every row of a query, each as its columns joined with "|" (NULL shows as "<null>").
    QStringList rows(const QString& sql) const {
        QStringList out;
        QSqlQuery q(db());
        if (!q.exec(sql)) return {QStringLiteral("<error>")};
        while (q.next()) {
            QStringList columns;
            for (int i = 0; i < q.record().count(); ++i)
                columns << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
            out << columns.join(QLatin1Char('|'));
        }
        return out;
    }

    qint64 count(const QString& table) const {
        QSqlQuery q(db());
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)) || !q.next()) return -1;
        return q.value(0).toLongLong();
    }

private:
    static int& nextId() {
        static int n = 0;
        return n;
    }
    QString name_;
};

}  // namespace lumora::test
