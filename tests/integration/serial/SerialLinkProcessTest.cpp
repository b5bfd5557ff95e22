// The built monitor on the serial link, talking to the real ups-sim on its pseudo-terminal in
// real time: it identifies the UPS, polls it, records samples, counts an outage and records the
// link loss when the UPS stops answering.

#include <gtest/gtest.h>
#include <unistd.h>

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

#include "IniFile.h"
#include "ProcessRig.h"
#include "TempFolder.h"

using lumora::test::TempFolder;
using lumora::test::waitFor;

namespace {

constexpr int kStartMs = 10'000;
// A poll every 4 s; a link loss needs three missing replies and 4 s more.
constexpr int kEventMs = 60'000;

QStringList rows(const QString& folder, const QString& file, const QString& sql) {
    return lumora::test::recordRows(folder, file, sql);
}

class SerialLinkProcess : public ::testing::Test {
protected:
    // What a test prepares before the monitor starts.
    std::function<void()> beforeStart_;
    bool captureErrors_ = false;

    void SetUp() override {
        sim_.setProgram(QStringLiteral(UPS_SIM_PATH));
        sim_.setArguments({QStringLiteral("--log"), folder_.file(QStringLiteral("ups-sim.log")),
                           QStringLiteral("--pty-file"), runtime_.file(QStringLiteral("pty"))});
        sim_.start();
        ASSERT_TRUE(sim_.waitForStarted(kStartMs));
        ptyPath_ = QString::fromLocal8Bit(nextSimLine());
        ASSERT_TRUE(ptyPath_.startsWith(QStringLiteral("/dev/"))) << ptyPath_.toStdString();

        const QString ini = folder_.ini();
        lumora::WriteIni(ini, "Mscomm", "ComboPort", "1");
        lumora::WriteIni(ini, "Mscomm", "ComDevice1", ptyPath_);
        lumora::WriteIni(ini, "DataRecord", "HistoryZiLiao", "1");
        lumora::WriteIni(ini, "DataRecord", "HistoryTimerDelay", "1");
        lumora::WriteIni(ini, "AlarmMessage", "CutACTimeMessage", "30");

        const QString program = folder_.file(QStringLiteral("Lumora"));
        ASSERT_TRUE(lumora::test::installPrograms(folder_.path(), {QStringLiteral("Lumora")}));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", runtime_.path());
        // Nothing here may reach the machine's real logind.
        env.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + runtime_.file("no-bus"));
        lumora_.setProcessEnvironment(env);
        lumora_.setProcessChannelMode(captureErrors_ ? QProcess::ForwardedOutputChannel
                                                     : QProcess::ForwardedChannels);
        if (beforeStart_) beforeStart_();
        lumora_.start(program, {});
        ASSERT_TRUE(lumora_.waitForStarted(kStartMs));
    }

    void TearDown() override {
        lumora::test::stopProcess(lumora_, kStartMs);
        if (!plantedLock_.isEmpty()) QFile::remove(plantedLock_);
        if (sim_.state() != QProcess::NotRunning) {
            sim_.write("quit\n");
            if (!sim_.waitForFinished(kStartMs)) sim_.kill();
            sim_.waitForFinished(kStartMs);
        }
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
    QStringList history() const {
        return rows(folder_.path(), "HistorRecord.db",
                    "SELECT Status, \"Input Voltage\", \"Output Voltage\", Load, "
                    "\"Battery Level\", Temperature, Frequency FROM HistoryData ORDER BY rowid");
    }
    int acFailCount() const {
        const QStringList counts =
            rows(folder_.path(), "MonthRecord.db", "SELECT SUM(\"AC Fail\") FROM MonthRecord");
        return counts.value(0).toInt();
    }
    QByteArray simLog() const {
        QFile log(folder_.file(QStringLiteral("ups-sim.log")));
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }

    // A lock file for the UPS's device in the shared lock folder, in the name of a live process
    // (this one), as another local user can leave it there.
    void plantLockFile() {
        QString name = ptyPath_.mid(int(qstrlen("/dev/")));
        name.replace(u'/', u'_');
        plantedLock_ = QStringLiteral("/run/lock/LCK..") + name;
        QFile lock(plantedLock_);
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
        lock.write(QByteArray::number(qint64(::getpid())) + "\nother\nlocalhost\n");
    }
    int simCount(const char* query) const { return int(simLog().count(query)); }
    QByteArray errors_;
    QByteArray errors() {
        lumora_.setReadChannel(QProcess::StandardError);
        lumora_.waitForReadyRead(100);
        errors_ += lumora_.readAllStandardError();
        return errors_;
    }

    QString plantedLock_;
    TempFolder folder_;
    TempFolder runtime_;
    QProcess sim_;
    QProcess lumora_;
    QString ptyPath_;
};

TEST_F(SerialLinkProcess, IdentifiesPollsCountsAnOutageAndRecordsTheLinkLoss) {
    // Identified and polled: the sampler writes the serial values of the simulated UPS.
    ASSERT_TRUE(waitFor([&] { return !history().isEmpty(); }, kEventMs)) << simLog().toStdString();
    const QString sample = history().first();
    EXPECT_TRUE(sample.startsWith(QStringLiteral("|230V|230V|"))) << sample.toStdString();
    EXPECT_TRUE(sample.endsWith(QStringLiteral("HZ"))) << sample.toStdString();
    const QByteArray log = simLog();
    for (const char* query : {"\"I\\r\"", "\"F\\r\"", "P\\r", "\"Q1\\r\""})
        EXPECT_TRUE(log.contains(query)) << query;
    EXPECT_TRUE(events().contains(QStringLiteral("Program Start")));
    EXPECT_FALSE(events().contains(QStringLiteral("UPS is disconnect")));

    script("utility fail");
    EXPECT_TRUE(waitFor([&] { return acFailCount() == 1; }, kEventMs));

    script("answer off");
    ASSERT_TRUE(
        waitFor([&] { return events().contains(QStringLiteral("UPS is disconnect")); }, kEventMs));
    EXPECT_TRUE(history().contains(QStringLiteral("UPS is Disconnect!|N/A|N/A|N/A|N/A|N/A|N/A")));
    EXPECT_EQ(events().count(QStringLiteral("UPS is disconnect")), 1);
    EXPECT_EQ(acFailCount(), 1);
}

class SerialLinkProcessWithPlantedLock : public SerialLinkProcess {
protected:
    void SetUp() override {
        beforeStart_ = [this] { plantLockFile(); };
        SerialLinkProcess::SetUp();
    }
};

TEST_F(SerialLinkProcessWithPlantedLock, ReadsTheUpsAndTheShapesOfStatusLineRealUnitsSend) {
    // The planted lock keeps nothing from the UPS.
    ASSERT_TRUE(waitFor([&] { return !history().isEmpty(); }, kEventMs)) << simLog().toStdString();

    // A line with one blank before its bracket is read: the outage is seen.
    script("statusline \\s(231.0 231.0 230.0 034 50.0 27.4 25.0 10001000\\r");
    ASSERT_TRUE(waitFor([&] { return acFailCount() == 1; }, kEventMs));

    // Lines that begin with "*" on some polls are bad replies, not a link loss on their own.
    script("statusline *231.0 231.0 230.0 034 50.0 27.4 25.0 00001000\\r");
    const int polled = simCount("\"Q1\\r\"");
    ASSERT_TRUE(waitFor([&] { return simCount("\"Q1\\r\"") >= polled + 2; }, kEventMs));
    script("statusline off");
    const int back = simCount("\"Q1\\r\"");
    ASSERT_TRUE(waitFor([&] { return simCount("\"Q1\\r\"") >= back + 3; }, kEventMs));
    EXPECT_FALSE(events().contains(QStringLiteral("UPS is disconnect")));
}

TEST_F(SerialLinkProcess, LateLinesAreReadAndLinesWithoutTheirEndAreALinkLoss) {
    ASSERT_TRUE(waitFor([&] { return !history().isEmpty(); }, kEventMs)) << simLog().toStdString();

    // Every reply 2 s after its query: the outage is seen all the same, and the link holds.
    script("delay 2000");
    script("utility fail");
    ASSERT_TRUE(waitFor([&] { return acFailCount() == 1; }, kEventMs));
    script("utility ok");
    script("delay 0");

    // Replies cut to half, without their carriage return, during an outage: bad replies, three
    // in a row a link loss; no count and no alarm come of them.
    script("truncate 1000000");
    script("utility fail");
    ASSERT_TRUE(
        waitFor([&] { return events().contains(QStringLiteral("UPS is disconnect")); }, kEventMs));
    EXPECT_EQ(acFailCount(), 1);
    EXPECT_FALSE(events().contains(QStringLiteral("AC FAILED!")));
}

class SerialLinkProcessWithoutRecordFiles : public SerialLinkProcess {
protected:
    void SetUp() override {
        captureErrors_ = true;
        // A folder in place of each record file: no row can be written.
        beforeStart_ = [this] {
            for (const char* name : {"EventRecord.db", "HistorRecord.db", "MonthRecord.db"})
                ASSERT_TRUE(QDir(folder_.path()).mkdir(QString::fromLatin1(name)));
        };
        SerialLinkProcess::SetUp();
    }
};

TEST_F(SerialLinkProcessWithoutRecordFiles, FailedWritesAreToldAndMonitoringGoesOn) {
    ASSERT_TRUE(waitFor([&] { return errors().contains("EventRecord.db"); }, kEventMs));
    script("utility fail");
    ASSERT_TRUE(waitFor([&] { return errors().contains("MonthRecord.db"); }, kEventMs))
        << errors().toStdString();
    EXPECT_TRUE(waitFor([&] { return errors().contains("HistorRecord.db"); }, kEventMs))
        << errors().toStdString();
    // Polling goes on.
    const int polled = simCount("\"Q1\\r\"");
    EXPECT_TRUE(waitFor([&] { return simCount("\"Q1\\r\"") >= polled + 2; }, kEventMs));
    EXPECT_EQ(lumora_.state(), QProcess::Running);
}

}  // namespace
