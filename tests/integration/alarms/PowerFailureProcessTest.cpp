// One power failure end to end with real processes: the built monitor on the serial link to the
// real ups-sim on its pseudo-terminal, the stand-in closer installed as `close` beside it, and a
// stand-in logind on a private bus as the machine's power-off. The utility fails; the alarm writes
// its rows, its countdown ends, the closer reports, the UPS receives exactly the command bytes and
// the stand-in logind receives one PowerOff call.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <csignal>
#include <functional>

#include "FakeLogind.h"
#include "IniFile.h"
#include "PrivateBus.h"
#include "TempFolder.h"

using lumora::test::FakeLogind;
using lumora::test::PrivateBus;
using lumora::test::TempFolder;

namespace {

constexpr int kStartMs = 10'000;
// Identification and the first polls take about 10 s; the alarm delay 1 s and its row wait 1 s.
constexpr int kAlarmMs = 60'000;
// The one-minute countdown, and the closer's report picked up within 100 ms.
constexpr int kCountdownMs = 120'000;

QString builtProgram() {
    const QString dir =
        qEnvironmentVariable("LUMORA_PROGRAM_DIR", QStringLiteral(LUMORA_BUILD_PROGRAM_DIR));
    return QDir(dir).filePath(QStringLiteral("Lumora"));
}

QStringList rows(const QString& folder, const QString& file, const QString& sql) {
    QStringList out;
    const QString name = QStringLiteral("rows-%1").arg(quintptr(&out));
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
    QSqlDatabase::removeDatabase(name);
    return out;
}

bool waitFor(const std::function<bool()>& pred, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (pred()) return true;
        QThread::msleep(100);
    }
    return pred();
}

bool copyProgram(const QString& from, const QString& to) {
    if (!QFile::copy(from, to)) return false;
    return QFile::setPermissions(to, QFile::permissions(from));
}

class PowerFailureProcess : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus_.isRunning()) << qPrintable(bus_.error());
        QString error;
        ASSERT_TRUE(logind_.start(bus_, {}, &error)) << qPrintable(error);

        sim_.setProgram(QStringLiteral(UPS_SIM_PATH));
        sim_.setArguments({QStringLiteral("--log"), folder_.file(QStringLiteral("ups-sim.log")),
                           QStringLiteral("--pty-file"), runtime_.file(QStringLiteral("pty"))});
        sim_.start();
        ASSERT_TRUE(sim_.waitForStarted(kStartMs));
        const QString pty = QString::fromLocal8Bit(nextSimLine());
        ASSERT_TRUE(pty.startsWith(QStringLiteral("/dev/"))) << pty.toStdString();

        const QString ini = folder_.ini();
        lumora::WriteIni(ini, "Mscomm", "ComboPort", "1");
        lumora::WriteIni(ini, "Mscomm", "ComDevice1", pty);
        lumora::WriteIni(ini, "AlarmMessage", "CutACTimeMessage", "1");
        lumora::WriteIni(ini, "AlarmMessage", "BatteryTime", "1");
        lumora::WriteIni(ini, "AlarmMessage", "BefoShutDownTime", "60");
        lumora::WriteIni(ini, "AlarmMessage", "AcInterruptlMessage", "Attention!! AC  Failed");

        const QString program = folder_.file(QStringLiteral("Lumora"));
        ASSERT_TRUE(copyProgram(builtProgram(), program))
            << "no built monitor at " << builtProgram().toStdString();
        ASSERT_TRUE(copyProgram(QStringLiteral(STAND_IN_CLOSER), folder_.file("close")));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", runtime_.path());
        // The monitor's power-off goes to the stand-in logind, never to the machine's.
        env.insert("DBUS_SYSTEM_BUS_ADDRESS", bus_.address());
        env.remove("LUMORA_CLOSER_FOLDER");
        env.remove("LUMORA_CLOSER_DELAY_MS");
        lumora_.setProcessEnvironment(env);
        lumora_.setProcessChannelMode(QProcess::ForwardedChannels);
        lumora_.start(program, {});
        ASSERT_TRUE(lumora_.waitForStarted(kStartMs));
    }

    void TearDown() override {
        if (lumora_.state() != QProcess::NotRunning) {
            ::kill(pid_t(lumora_.processId()), SIGTERM);
            if (!lumora_.waitForFinished(kStartMs)) lumora_.kill();
            lumora_.waitForFinished(kStartMs);
        }
        if (sim_.state() != QProcess::NotRunning) {
            sim_.write("quit\n");
            if (!sim_.waitForFinished(kStartMs)) sim_.kill();
            sim_.waitForFinished(kStartMs);
        }
        logind_.stop();
    }

    QByteArray nextSimLine() {
        QDeadlineTimer deadline(kStartMs);
        while (!sim_.canReadLine() && !deadline.hasExpired())
            sim_.waitForReadyRead(int(deadline.remainingTime()));
        return sim_.readLine().trimmed();
    }
    void script(const QByteArray& line) {
        sim_.write(line + '\n');
        ASSERT_EQ(nextSimLine(), "ok: " + line);
    }

    QStringList events() const {
        QStringList out =
            rows(folder_.path(), "EventRecord.db", "SELECT EventLine FROM record ORDER BY rowid");
        for (QString& line : out) line = line.mid(23);
        return out;
    }
    QStringList historyStatuses() const {
        return rows(folder_.path(), "HistorRecord.db",
                    "SELECT Status FROM HistoryData ORDER BY rowid");
    }
    QByteArray simLog() const {
        QFile log(folder_.file(QStringLiteral("ups-sim.log")));
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }
    // The serial-in lines of the log that carry a shutdown command ("S...").
    QList<QByteArray> commandsReceived() const {
        QList<QByteArray> out;
        for (const QByteArray& line : simLog().split('\n')) {
            const qsizetype at = line.indexOf("serial-in \"S");
            if (at >= 0) out << line.mid(at + 10);
        }
        return out;
    }
    int powerOffCalls() const {
        int n = 0;
        for (const QString& call : logind_.calls())
            if (call.startsWith(QStringLiteral("PowerOff"))) ++n;
        return n;
    }

    PrivateBus bus_;
    FakeLogind logind_;
    TempFolder folder_;
    TempFolder runtime_;
    QProcess sim_;
    QProcess lumora_;
};

TEST_F(PowerFailureProcess, SerialOutageEndsInTheCommandBytesAndOnePowerOff) {
    // The UPS is identified and polled before the power goes.
    ASSERT_TRUE(waitFor([&] { return simLog().contains("\"Q1\\r\""); }, kAlarmMs))
        << simLog().toStdString();
    ASSERT_NO_FATAL_FAILURE(script("utility fail"));

    ASSERT_TRUE(waitFor([&] { return events().contains(QStringLiteral("AC FAILED!")); }, kAlarmMs))
        << simLog().toStdString();
    EXPECT_TRUE(historyStatuses().contains(QStringLiteral("AC FAILED!")));
    EXPECT_TRUE(commandsReceived().isEmpty());
    EXPECT_EQ(powerOffCalls(), 0);

    // BefoShutDownTime 60: one minute, the AC-failure form on the serial link.
    ASSERT_TRUE(waitFor([&] { return !commandsReceived().isEmpty(); }, kCountdownMs))
        << simLog().toStdString();
    EXPECT_EQ(commandsReceived(), QList<QByteArray>{QByteArray("\"S1\\r      \"")});
    ASSERT_TRUE(waitFor([&] { return powerOffCalls() > 0; }, kStartMs));
    EXPECT_EQ(lumora::ReadIni(folder_.ini(), "Schema", "ShutDown", ""), "0");
    EXPECT_EQ(lumora::ReadIni(folder_.ini(), "Schema", "TarnixFlag", ""), "1");

    // Nothing more follows: one command, one power-off.
    QThread::msleep(3000);
    EXPECT_EQ(commandsReceived().size(), 1);
    EXPECT_EQ(powerOffCalls(), 1);
    EXPECT_EQ(events().count(QStringLiteral("AC FAILED!")), 1);
}

}  // namespace
