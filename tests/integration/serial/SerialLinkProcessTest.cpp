// The built monitor on the serial link, talking to the real ups-sim on its pseudo-terminal in
// real time: it identifies the UPS, polls it, records samples, counts an outage and records the
// link loss when the UPS stops answering.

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
        lumora_.setProcessChannelMode(QProcess::ForwardedChannels);
        lumora_.start(program, {});
        ASSERT_TRUE(lumora_.waitForStarted(kStartMs));
    }

    void TearDown() override {
        lumora::test::stopProcess(lumora_, kStartMs);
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

}  // namespace
