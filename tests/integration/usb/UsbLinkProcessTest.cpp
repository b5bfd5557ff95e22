// The built monitor on the real USB library and the real UPS simulator: it connects, notices
// when the UPS stops answering and connects again when it answers; it reads only whole status
// lines, and monitors a unit whose identity cannot be read and one that ends its replies with no
// carriage return.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QThread>
#include <functional>

#include "IniFile.h"
#include "ProcessRig.h"
#include "TempFolder.h"

using lumora::test::eventTexts;
using lumora::test::recordRows;
using lumora::test::SerialUpsSim;
using lumora::test::TempFolder;
using lumora::test::waitFor;

namespace {

constexpr int kStartMs = 10'000;

// ups-sim serving the USB library, and the monitor installed with the library pointed at it.
class UsbLinkProcess : public ::testing::Test {
protected:
    // Script lines for the UPS before the monitor starts.
    QList<QByteArray> upsAtStart_;

    void SetUp() override {
        const QString socket = runtime_.file("ups-sim.sock");
        ASSERT_TRUE(sim_.start(runtime_.file("ups-sim.log"), runtime_.file("pty"), socket))
            << qPrintable(sim_.error());
        ASSERT_TRUE(waitFor([&] { return QFile::exists(socket); }, kStartMs));
        for (const QByteArray& line : upsAtStart_) ASSERT_TRUE(sim_.script(line)) << line.data();

        ASSERT_TRUE(lumora::test::installPrograms(dir_.path(), {"Lumora", "liborv.so"}));
        QFile conf(dir_.file("orv-sim.conf"));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write(socket.toLocal8Bit() + '\n');
        conf.close();
        lumora::WriteIni(dir_.ini(), "Mscomm", "ComboPort", "5");
        lumora::WriteIni(dir_.ini(), "AlarmMessage", "CutACTimeMessage", "1");
        lumora::WriteIni(dir_.ini(), "AlarmMessage", "BatteryTime", "30");

        QProcessEnvironment env = lumora::test::monitorEnvironment(runtime_.path(), {});
        env.remove("LUMORA_UPS_SIM_SOCKET");
        lumora_.setProcessEnvironment(env);
        lumora_.setProcessChannelMode(QProcess::ForwardedChannels);
        lumora_.start(dir_.file("Lumora"), {});
        ASSERT_TRUE(lumora_.waitForStarted(kStartMs));
    }

    void TearDown() override {
        lumora::test::stopProcess(lumora_, kStartMs);
        sim_.stop();
    }

    void script(const QByteArray& line) { ASSERT_TRUE(sim_.script(line)) << line.data(); }
    QStringList events() const { return eventTexts(dir_.path()); }
    int count(const char* row) const { return int(events().count(QString::fromLatin1(row))); }
    int acFailCount() const {
        return recordRows(dir_.path(), "MonthRecord.db", "SELECT SUM(\"AC Fail\") FROM MonthRecord")
            .value(0)
            .toInt();
    }

    TempFolder dir_;
    TempFolder runtime_;
    SerialUpsSim sim_;
    QProcess lumora_;
};

TEST_F(UsbLinkProcess, ConnectsLogsTheLossAndConnectsAgain) {
    EXPECT_TRUE(waitFor([&] { return count("UPS is Connect") == 1; }));
    EXPECT_EQ(events().first(), "Program Start");
    script("answer off");
    EXPECT_TRUE(waitFor([&] { return count("UPS is disconnect") == 1; }));
    script("answer on");
    EXPECT_TRUE(waitFor([&] { return count("UPS is Connect") == 2; }));
    EXPECT_EQ(events(), (QStringList{"Program Start", "UPS is Connect", "UPS is disconnect",
                                     "UPS is Connect"}));
}

TEST_F(UsbLinkProcess, CutRepliesAmongWholeOnesDuringAnOutageAreOneOutage) {
    ASSERT_TRUE(waitFor([&] { return count("UPS is Connect") == 1; }));
    script("utility fail");
    ASSERT_TRUE(waitFor([&] { return count("AC FAILED!") == 1; })) << sim_.log().toStdString();

    // For half a minute on battery, one reply of every poll or so cut to half its length.
    for (int i = 0; i < 8; ++i) {
        script("truncate 1");
        QThread::msleep(4'000);
    }
    const QByteArray log = sim_.log();
    EXPECT_GE(log.count("usb CmdInput -> \"(000.0 230.0 230.0 034 \""), 4) << log.toStdString();
    EXPECT_EQ(acFailCount(), 1);
    EXPECT_EQ(count("AC Recovered!"), 0) << events().join(", ").toStdString();
    EXPECT_EQ(count("AC FAILED!"), 1);
    EXPECT_EQ(count("UPS is disconnect"), 0);
}

class UsbLinkProcessWithoutIdentity : public UsbLinkProcess {
protected:
    void SetUp() override {
        upsAtStart_ = {"identityline NAK\\r"};
        UsbLinkProcess::SetUp();
    }
};

TEST_F(UsbLinkProcessWithoutIdentity, AUnitAnsweringNakIsMonitoredAndItsOutageSeen) {
    ASSERT_TRUE(waitFor([&] { return count("UPS is Connect") == 1; })) << sim_.log().toStdString();
    EXPECT_EQ(count("UPS is disconnect"), 0);
    script("utility fail");
    EXPECT_TRUE(waitFor([&] { return count("AC FAILED!") == 1; }));
    EXPECT_EQ(acFailCount(), 1);
}

class UsbLinkProcessWithoutCarriageReturn : public UsbLinkProcess {
protected:
    void SetUp() override {
        upsAtStart_ = {"cr off"};
        UsbLinkProcess::SetUp();
    }
};

TEST_F(UsbLinkProcessWithoutCarriageReturn, AUnitEndingItsRepliesWithoutCrIsWatched) {
    // The connect row holds the values of the status line; it follows the event row.
    const auto connectRow = [&] {
        return recordRows(dir_.path(), "HistorRecord.db",
                          "SELECT \"Input Voltage\", Load FROM HistoryData WHERE Status = 'UPS is "
                          "Connect!'");
    };
    ASSERT_TRUE(waitFor([&] { return !connectRow().isEmpty(); })) << sim_.log().toStdString();
    EXPECT_EQ(connectRow(), QStringList{" 230V| 34%"});
    EXPECT_EQ(count("UPS is Connect"), 1);
    script("utility fail");
    EXPECT_TRUE(waitFor([&] { return count("AC FAILED!") == 1; })) << sim_.log().toStdString();
    EXPECT_EQ(acFailCount(), 1);
    EXPECT_EQ(count("UPS is disconnect"), 0) << events().join(", ").toStdString();
}

}  // namespace
