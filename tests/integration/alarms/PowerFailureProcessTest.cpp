// One power failure end to end with real processes: the built monitor on the serial link to the
// real ups-sim on its pseudo-terminal, the stand-in closer installed as `close` beside it, and a
// stand-in logind on a private bus as the machine's power-off. The utility fails; the alarm writes
// its rows, its countdown ends, the closer reports, the UPS receives exactly the command bytes and
// the stand-in logind receives one PowerOff call.

#include <gtest/gtest.h>

#include <QProcess>
#include <QThread>
#include <csignal>

#include "FakeLogind.h"
#include "IniFile.h"
#include "PrivateBus.h"
#include "ProcessRig.h"
#include "TempFolder.h"

using namespace lumora::test;

namespace {

constexpr int kStartMs = 10'000;
// Identification and the first polls take about 10 s; the alarm delay 1 s and its row wait 1 s.
constexpr int kAlarmMs = 60'000;
// The one-minute countdown, and the closer's report picked up within 100 ms.
constexpr int kCountdownMs = 120'000;

class PowerFailureProcess : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus_.isRunning()) << qPrintable(bus_.error());
        QString error;
        ASSERT_TRUE(logind_.start(bus_, {}, &error)) << qPrintable(error);
        ASSERT_TRUE(sim_.start(folder_.file("ups-sim.log"), runtime_.file("pty")))
            << qPrintable(sim_.error());

        const QString ini = folder_.ini();
        lumora::WriteIni(ini, "Mscomm", "ComboPort", "1");
        lumora::WriteIni(ini, "Mscomm", "ComDevice1", sim_.ptyPath());
        lumora::WriteIni(ini, "AlarmMessage", "CutACTimeMessage", "1");
        lumora::WriteIni(ini, "AlarmMessage", "BatteryTime", "1");
        lumora::WriteIni(ini, "AlarmMessage", "BefoShutDownTime", "60");

        ASSERT_TRUE(installProgram(builtProgram("Lumora"), folder_.file("Lumora")))
            << "no built monitor at " << builtProgram("Lumora").toStdString();
        ASSERT_TRUE(installProgram(QStringLiteral(STAND_IN_CLOSER), folder_.file("close")));

        // The monitor's power-off goes to the stand-in logind, never to the machine's.
        QProcessEnvironment env = monitorEnvironment(runtime_.path(), bus_.address());
        env.remove("LUMORA_CLOSER_FOLDER");
        env.remove("LUMORA_CLOSER_DELAY_MS");
        lumora_.setProcessEnvironment(env);
        lumora_.setProcessChannelMode(QProcess::ForwardedChannels);
        lumora_.start(folder_.file("Lumora"), {});
        ASSERT_TRUE(lumora_.waitForStarted(kStartMs));
    }

    void TearDown() override {
        lumora::test::stopProcess(lumora_, kStartMs);
        sim_.stop();
        logind_.stop();
    }

    QStringList events() const { return eventTexts(folder_.path()); }
    // The serial-in lines of ups-sim's log that carry a shutdown command ("S...").
    QList<QByteArray> commandsReceived() const {
        QList<QByteArray> out;
        for (const QByteArray& line : sim_.log().split('\n')) {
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
    SerialUpsSim sim_;
    QProcess lumora_;
};

TEST_F(PowerFailureProcess, SerialOutageEndsInTheCommandBytesAndOnePowerOff) {
    // The UPS is identified and polled before the power goes.
    ASSERT_TRUE(waitFor([&] { return sim_.log().contains("\"Q1\\r\""); }, kAlarmMs))
        << sim_.log().toStdString();
    ASSERT_TRUE(sim_.script("utility fail"));

    ASSERT_TRUE(waitFor([&] { return events().contains(QStringLiteral("AC FAILED!")); }, kAlarmMs))
        << sim_.log().toStdString();
    EXPECT_TRUE(recordRows(folder_.path(), "HistorRecord.db", "SELECT Status FROM HistoryData")
                    .contains(QStringLiteral("AC FAILED!")));
    EXPECT_TRUE(commandsReceived().isEmpty());
    EXPECT_EQ(powerOffCalls(), 0);

    // BefoShutDownTime 60: one minute, the AC-failure form on the serial link, which the UPS
    // takes.
    ASSERT_TRUE(waitFor([&] { return !commandsReceived().isEmpty(); }, kCountdownMs))
        << sim_.log().toStdString();
    const qsizetype polledBefore = sim_.log().count("serial-command Status");
    // Up to its CR: the blanks of the stored nine-byte form would come before the next query.
    EXPECT_EQ(commandsReceived(), QList<QByteArray>{QByteArray("\"S01\\r\"")});
    EXPECT_TRUE(sim_.log().contains("serial-command Shutdown \"S01\""));
    ASSERT_TRUE(waitFor([&] { return powerOffCalls() > 0; }, kStartMs));
    // The next query reaches the UPS as it is.
    EXPECT_TRUE(waitFor([&] { return sim_.log().count("serial-command Status") > polledBefore; },
                        kStartMs));
    EXPECT_FALSE(sim_.log().contains("serial-in \" ")) << sim_.log().toStdString();
    EXPECT_EQ(lumora::ReadIni(folder_.ini(), "Schema", "ShutDown", ""), "0");
    EXPECT_EQ(lumora::ReadIni(folder_.ini(), "Schema", "TarnixFlag", ""), "1");

    // Nothing more follows: one command, one power-off.
    QThread::msleep(3000);
    EXPECT_EQ(commandsReceived().size(), 1);
    EXPECT_EQ(powerOffCalls(), 1);
    EXPECT_EQ(events().count(QStringLiteral("AC FAILED!")), 1);
}

}  // namespace
