// The shutdown guarantee with real processes: the built monitor on ups-sim (USB library and
// serial line both served), the stand-in closer installed as `close`, and a stand-in logind on a
// private bus. Each fault of the table is played on each link during one power failure; in every
// case the UPS receives exactly one shutdown command, logind accepts exactly one power-off, and
// that comes no later than the outage's deadline (plus what the case adds: the closer's time, its
// bound when it hangs, a second closer after a change of link).

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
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
// The timings of every case: alarm delay 1 s, AC-failure countdown 30 s, battery-low 15 s.
constexpr int kBatteryTimeMs = 30'000;
// From the script line to the alarm delay: a poll or a status read sees the failure.
constexpr int kSeenMs = 6'000;
// Timers and polls of the monitor, and the re-identification of a link that was away.
constexpr int kSlackMs = 15'000;
constexpr int kCloserBoundMs = 150'000;

class FaultRig;

struct FaultCase {
    const char* name;
    const char* closerMode;  // the stand-in's way to end, or "missing": no closer installed
    int closerDelayMs;
    int logindRefusals;
    int alarmDelaySeconds;
    // Time the case adds on top of the outage's deadline and the closer's time.
    int extraMs;
    // How long nothing more may happen after the power-off was accepted.
    int quietMs;
    // A row the case writes to the event log; nullptr: none in particular.
    const char* row;
    // The command goes out on the other link (the case changes the link).
    bool otherLink;
    // What happens to the running system once the utility has failed.
    void (*drive)(FaultRig&);
    // A script line for the UPS before the monitor starts; nullptr: none.
    const char* upsAtStart;
};

class FaultRig {
public:
    FaultRig(bool usb, const FaultCase& c) : usb_(usb), case_(c) {}

    void start() {
        ASSERT_TRUE(bus_.isRunning()) << qPrintable(bus_.error());
        FakeLogind::Answers answers;
        answers.powerOffRefusals = case_.logindRefusals;
        QString error;
        ASSERT_TRUE(logind_.start(bus_, answers, &error)) << qPrintable(error);
        const QString socket = runtime_.file("ups-sim.sock");
        ASSERT_TRUE(sim_.start(folder_.file("ups-sim.log"), runtime_.file("pty"), socket))
            << qPrintable(sim_.error());
        if (case_.upsAtStart) {
            ASSERT_TRUE(sim_.script(case_.upsAtStart)) << case_.upsAtStart;
        }

        const QString ini = folder_.ini();
        lumora::WriteIni(ini, "Mscomm", "ComboPort", usb_ ? "5" : "1");
        lumora::WriteIni(ini, "Mscomm", "ComDevice1", sim_.ptyPath());
        lumora::WriteIni(ini, "AlarmMessage", "CutACTimeMessage",
                         QString::number(case_.alarmDelaySeconds));
        lumora::WriteIni(ini, "AlarmMessage", "BatteryTime", "0.5");
        lumora::WriteIni(ini, "AlarmMessage", "BatteryEndTime", "0.25");
        lumora::WriteIni(ini, "AlarmMessage", "BefoShutDownTime", "60");
        ASSERT_TRUE(installMonitorOnSimulator(folder_.path(), socket));
        if (QByteArray(case_.closerMode) != "missing") {
            ASSERT_TRUE(installProgram(QStringLiteral(STAND_IN_CLOSER), folder_.file("close")));
        }

        QProcessEnvironment env = monitorEnvironment(runtime_.path(), bus_.address());
        env.remove("LUMORA_CLOSER_FOLDER");
        env.remove("LUMORA_UPS_SIM_SOCKET");
        env.insert("LUMORA_CLOSER_MODE", case_.closerMode);
        env.insert("LUMORA_CLOSER_DELAY_MS", QString::number(case_.closerDelayMs));
        lumora_.setProcessEnvironment(env);
        lumora_.setProcessChannelMode(QProcess::ForwardedChannels);
        lumora_.start(folder_.file("Lumora"), {});
        ASSERT_TRUE(lumora_.waitForStarted(kStartMs));
    }

    void stop() {
        stopProcess(lumora_, kStartMs);
        // A closer that hangs is ended here, by the id it left.
        QFile runs(folder_.file("closer-runs.txt"));
        if (runs.open(QIODevice::ReadOnly))
            for (const QByteArray& pid : runs.readAll().split('\n'))
                if (pid.toInt() > 0) ::kill(pid_t(pid.toInt()), SIGKILL);
        sim_.stop();
        logind_.stop();
    }

    void script(const QByteArray& line) { ASSERT_TRUE(sim_.script(line)) << line.constData(); }
    static void sleep(int ms) { QThread::msleep(static_cast<unsigned long>(ms)); }
    bool linkIsUp() const {
        return usb_ ? events().contains(QStringLiteral("UPS is Connect"))
                    : sim_.log().contains("serial-in \"Q1\\r\"");
    }
    QStringList events() const { return eventTexts(folder_.path()); }
    int closerRuns() const {
        QFile runs(folder_.file("closer-runs.txt"));
        return runs.open(QIODevice::ReadOnly) ? int(runs.readAll().count('\n')) : 0;
    }
    // The outage has been seen: its day count is there.
    bool outageCounted() const {
        return !recordRows(folder_.path(), "MonthRecord.db",
                           "SELECT 1 FROM MonthRecord WHERE \"AC Fail\" > 0")
                    .isEmpty();
    }
    // Every shutdown command the UPS received, with the link it came by.
    QStringList commands() const {
        QStringList out;
        for (const QByteArray& line : sim_.log().split('\n')) {
            if (line.contains("serial-in \"S")) out << "serial " + line.mid(line.indexOf("\"S"));
            if (line.contains("usb Cmdtest ")) out << "usb " + line.mid(line.indexOf("Cmdtest"));
        }
        return out;
    }
    int powerOffs(bool refused) const {
        int n = 0;
        for (const QString& call : logind_.calls())
            if (call.startsWith("PowerOff") && call.endsWith(" refused") == refused) ++n;
        return n;
    }
    void setComboPort(const char* value) {
        lumora::WriteIni(folder_.ini(), "Mscomm", "ComboPort", value);
    }
    bool usb() const { return usb_; }
    QByteArray simLog() const { return sim_.log(); }

private:
    bool usb_;
    const FaultCase& case_;
    PrivateBus bus_;
    FakeLogind logind_;
    TempFolder folder_;
    TempFolder runtime_;
    SerialUpsSim sim_;
    QProcess lumora_;
};

void nothing(FaultRig&) {}

// A low-battery reading that comes and goes every ten seconds for as long as the outage lasts.
void batteryLowFlicker(FaultRig& r) {
    for (int i = 0; i < 12 && r.closerRuns() == 0; ++i) {
        r.sleep(5'000);
        r.script("battery low");
        r.sleep(5'000);
        r.script("battery ok");
    }
}

void linkLossDuringTheAlarmDelay(FaultRig& r) {
    ASSERT_TRUE(waitFor([&] { return r.outageCounted(); }, 20'000));
    r.script("answer off");
    r.sleep(30'000);
    r.script("answer on");
}

void linkLossDuringTheCountdown(FaultRig& r) {
    ASSERT_TRUE(waitFor([&] { return r.events().contains("AC FAILED!"); }, 30'000));
    r.script("answer off");
    r.sleep(15'000);
    r.script("answer on");
}

void linkLossWhileTheCloserWorks(FaultRig& r) {
    ASSERT_TRUE(waitFor([&] { return r.closerRuns() > 0; }, 60'000));
    r.script("answer off");
    r.sleep(20'000);
    r.script("answer on");
}

// The battery goes low while the closer works and stays low after the power-off was accepted.
void batteryLowWhileTheCloserWorks(FaultRig& r) {
    ASSERT_TRUE(waitFor([&] { return r.closerRuns() > 0; }, 60'000));
    r.script("battery low");
}

void linkChangeWhileTheCloserWorks(FaultRig& r) {
    ASSERT_TRUE(waitFor([&] { return r.closerRuns() > 0; }, 60'000));
    r.setComboPort(r.usb() ? "1" : "5");
}

const FaultCase kCases[] = {
    // name, closer, its delay, logind refusals, alarm delay, extra, quiet, row, other link, drive,
    // the UPS at start
    {"PlainOutage", "report", 0, 0, 1, 0, 10'000, nullptr, false, nothing, nullptr},
    {"BatteryLowFlicker", "report", 0, 0, 1, 0, 10'000, nullptr, false, batteryLowFlicker, nullptr},
    {"LinkLossDuringTheAlarmDelay", "report", 15'000, 0, 10, 0, 10'000, "UPS is disconnect", false,
     linkLossDuringTheAlarmDelay, nullptr},
    {"LinkLossDuringTheCountdown", "report", 0, 0, 1, 0, 10'000, "UPS is disconnect", false,
     linkLossDuringTheCountdown, nullptr},
    {"LinkLossWhileTheCloserWorks", "report", 35'000, 0, 1, 0, 10'000, "UPS is disconnect", false,
     linkLossWhileTheCloserWorks, nullptr},
    {"CloserMissing", "missing", 0, 0, 1, 0, 10'000, "Closer could not be started", false, nothing,
     nullptr},
    {"CloserHangs", "hang", 0, 0, 1, kCloserBoundMs, 10'000, "Closer did not report", false,
     nothing, nullptr},
    {"CloserCrashes", "crash", 0, 0, 1, 0, 10'000, "Closer ended without a report", false, nothing,
     nullptr},
    {"LogindRefusesThenAccepts", "report", 0, 2, 1, 10'000, 10'000, "Power Off Failed: ", false,
     nothing, nullptr},
    {"CountdownEndsAfterThePowerOff", "report", 5'000, 0, 1, 0, 45'000, nullptr, false,
     batteryLowWhileTheCloserWorks, nullptr},
    {"LinkChangeWhileTheCloserWorks", "report", 15'000, 0, 1, 15'000 + 15'000, 10'000, nullptr,
     true, linkChangeWhileTheCloserWorks, nullptr},
    // A unit without a temperature sensor: "--.-" in every status line.
    {"UnitWithoutATemperatureSensor", "report", 0, 0, 1, 0, 10'000, nullptr, false, nothing,
     "sensor off"},
};

struct MatrixParam {
    const FaultCase* fault;
    bool usb;
};

void PrintTo(const MatrixParam& p, std::ostream* os) {
    *os << p.fault->name << (p.usb ? " on USB" : " on the serial link");
}

class FaultMatrix : public ::testing::TestWithParam<MatrixParam> {};

TEST_P(FaultMatrix, OneCommandOnePowerOffInTime) {
    const FaultCase& c = *GetParam().fault;
    const bool usb = GetParam().usb;
    FaultRig rig(usb, c);
    rig.start();
    if (HasFatalFailure()) return rig.stop();
    const auto finish = qScopeGuard([&] { rig.stop(); });

    ASSERT_TRUE(waitFor([&] { return rig.linkIsUp(); }, 60'000)) << rig.simLog().toStdString();
    rig.sleep(2'000);
    rig.script("utility fail");
    QElapsedTimer sinceFailure;
    sinceFailure.start();
    c.drive(rig);
    if (HasFatalFailure()) return;

    const qint64 bound = kSeenMs + c.alarmDelaySeconds * 1000 + kBatteryTimeMs + c.closerDelayMs +
                         c.extraMs + kSlackMs;
    ASSERT_TRUE(waitFor([&] { return rig.powerOffs(false) > 0; },
                        int(std::max<qint64>(0, bound - sinceFailure.elapsed()) + 30'000)))
        << "events: " << rig.events().join(", ").toStdString();
    const qint64 poweredOffAt = sinceFailure.elapsed();
    EXPECT_LE(poweredOffAt, bound);

    QThread::msleep(static_cast<unsigned long>(c.quietMs));
    EXPECT_EQ(rig.powerOffs(false), 1);
    EXPECT_EQ(rig.powerOffs(true), c.logindRefusals);
    const QStringList commands = rig.commands();
    ASSERT_EQ(commands.size(), 1) << commands.join(" / ").toStdString();
    EXPECT_TRUE(commands.first().startsWith((usb != c.otherLink) ? "usb " : "serial "))
        << commands.first().toStdString();
    // The UPS took it, as it took everything else the monitor sent.
    for (const QByteArray& command : upsCommands(rig.simLog()))
        EXPECT_FALSE(command.endsWith("Refused")) << command.constData();

    const QStringList events = rig.events();
    EXPECT_EQ(events.count("AC FAILED!"), 1) << events.join(", ").toStdString();
    if (c.row) {
        const QString row = QString::fromLatin1(c.row);
        const auto found = std::count_if(events.begin(), events.end(),
                                         [&](const QString& e) { return e.startsWith(row); });
        EXPECT_GE(found, 1) << row.toStdString() << " in " << events.join(", ").toStdString();
        if (row.startsWith("Power Off Failed")) {
            EXPECT_EQ(found, 1);
        }
    }
}

std::vector<MatrixParam> everyCaseOnBothLinks() {
    std::vector<MatrixParam> out;
    for (const FaultCase& c : kCases)
        for (bool usb : {true, false}) out.push_back({&c, usb});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrix, ::testing::ValuesIn(everyCaseOnBothLinks()),
                         [](const auto& info) {
                             return std::string(info.param.fault->name) +
                                    (info.param.usb ? "OnUsb" : "OnSerial");
                         });

}  // namespace
