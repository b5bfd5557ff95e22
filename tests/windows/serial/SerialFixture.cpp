#include "SerialFixture.h"

#include "LiveStatusPanel.h"
#include "MainForm.h"
#include "usb/UsbLink.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

namespace lumora::test {

SerialHarness::SerialHarness() {
    setIni("Mscomm", "ComboPort", "1");
    context.alarms = &alarms;
    answerIdentification(IdentificationFields().read());
    answerStatus(StatusFields());
}

SerialHarness::~SerialHarness() {
    set_.reset();
    form_.reset();
}

SerialLink& SerialHarness::serial() {
    links();
    return *serial_;
}

UpsLinkSet& SerialHarness::links() {
    if (!set_) {
        serial_ = new SerialLink(context, form(), port);  // a child of the main window
        set_ = std::make_unique<UpsLinkSet>(context, form(), *usbDevice, *serial_);
        serial_->setSampler(&set_->sampler());
        QObject::connect(serial_, &SerialLink::usbRequested, &set_->usb(),
                         &UsbLink::startConnectRetries);
        context.links = set_.get();
    }
    return *set_;
}

void SerialHarness::start() {
    links();
    form().load();
}

void SerialHarness::connectAndPoll() {
    start();
    clock.advance(kFirstStatusReadAt);
}

void SerialHarness::answerIdentification(const QByteArray& read) {
    // The whole read comes back to "I"; "F" and "P" add nothing of their own.
    port.setReply(serialQueryBytes(SerialQuery::Identification), read);
    port.setReply(serialQueryBytes(SerialQuery::Rating), {});
    port.setReply(serialQueryBytes(SerialQuery::TemperatureProbe), {});
}

void SerialHarness::answerStatus(const QByteArray& reply) {
    port.setReply(serialQueryBytes(SerialQuery::Status), reply);
}

bool SerialHarness::runUntil(const std::function<bool()>& done, qint64 maxMs) {
    for (const qint64 end = clock.now() + maxMs; !done();) {
        if (clock.now() >= end) return false;
        clock.advance(100);
    }
    return true;
}

bool SerialHarness::shown(const char* picture) {
    return !form().panel()->pictureNamed(QString::fromLatin1(picture))->isHidden();
}

QString SerialHarness::label(const char* name) {
    return form().panel()->labelNamed(QString::fromLatin1(name))->text();
}

QStringList SerialHarness::rows(const QString& file, const QString& sql) const {
    QStringList out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "serial-rows");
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
    QSqlDatabase::removeDatabase("serial-rows");
    return out;
}

QStringList SerialHarness::historyRows() const {
    return rows("HistorRecord.db",
                "SELECT Status, \"Input Voltage\", \"Output Voltage\", Load, \"Battery Level\", "
                "Temperature, Frequency FROM HistoryData ORDER BY rowid");
}

QString SerialHarness::todaysCounts() const {
    return rows("MonthRecord.db",
                QStringLiteral("SELECT \"AC Fail\", \"Battery Low\", \"Schedule Down\" FROM "
                               "MonthRecord WHERE Date = '%1'")
                    .arg(clock.wallNow().date().toString(Qt::ISODate)))
        .value(0);
}

int SerialHarness::sent(SerialQuery query) const {
    return int(port.written().count(serialQueryBytes(query)));
}

}  // namespace lumora::test
