// Every road to a shutdown that needs no hand on the keyboard, with real processes: the built
// monitor on ups-sim over USB (through liborv.so) and over the serial line, the stand-in closer
// installed as `close`. The power fails, the battery runs low, or a weekly or special-date
// schedule comes due, with and without a restore time; the UPS receives the command in a form it
// takes, and refuses nothing the monitor sent it.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>

#include "IniFile.h"
#include "ProcessRig.h"
#include "TempFolder.h"

using namespace lumora::test;

namespace {

constexpr int kStartMs = 10'000;
// A schedule's slot lies this far ahead of the monitor's start: time enough for either link to
// connect and switch the schedule checks on, well inside the warning's one-minute lead.
constexpr int kSlotAheadSeconds = 40;
// From the start to the command: the link, the alarm or the schedule, the closer.
constexpr int kCommandMs = 120'000;

struct ScheduleTimes {
    QString ini;
    QDateTime slot;     // when a schedule's shutdown is due
    QDateTime restore;  // when its restore is due
};

void weekly(const ScheduleTimes& s, bool withRestore) {
    const QString k = QString::number(s.slot.date().dayOfWeek());
    lumora::WriteIni(s.ini, "Schema", "SchemaEveryShutFlag", "1");
    lumora::WriteIni(s.ini, "Schema", "SchemaEveryShutFlag" + k, "1");
    lumora::WriteIni(s.ini, "Schema", "SchemaEveryShutTime" + k, s.slot.toString("HH:mm:ss"));
    if (!withRestore) return;
    lumora::WriteIni(s.ini, "Schema", "SchemaEveryRebootFlag" + k, "1");
    lumora::WriteIni(s.ini, "Schema", "SchemaEveryRebootTime" + k, s.restore.toString("HH:mm:ss"));
}

void special(const ScheduleTimes& s, bool withRestore) {
    lumora::WriteIni(s.ini, "Schema", "SchemaSpecialShutFlag", "1");
    lumora::WriteIni(s.ini, "Schema", "SchemaSpecialShutFlag1", "1");
    lumora::WriteIni(s.ini, "Schema", "SchemaSpecialShutYear1", s.slot.toString("yyyy-MM-dd"));
    lumora::WriteIni(s.ini, "Schema", "SchemaSpecialShutTime1", s.slot.toString("HH:mm:ss"));
    if (!withRestore) return;
    lumora::WriteIni(s.ini, "Schema", "SchemaSpecialRebootFlag1", "1");
    lumora::WriteIni(s.ini, "Schema", "SchemaSpecialRebootYear1", s.restore.toString("yyyy-MM-dd"));
    lumora::WriteIni(s.ini, "Schema", "SchemaSpecialRebootTime1", s.restore.toString("HH:mm:ss"));
}

struct CommandCase {
    const char* name;
    void (*setup)(const ScheduleTimes&);
    // Script lines for ups-sim once the link is up.
    QList<QByteArray> script;
    // The command the UPS is to take, as a pattern: the restore minutes count from the minute
    // the command goes out, one minute more or less than the two hours set.
    const char* q1;
};

const CommandCase kCases[] = {
    {"AcFailure", nullptr, {"utility fail"}, "S02"},
    {"BatteryLow", nullptr, {"utility fail", "battery low"}, "S02R9999"},
    {"WeeklySchedule", [](const ScheduleTimes& s) { weekly(s, false); }, {}, "S02R9999"},
    {"WeeklyScheduleWithRestore",
     [](const ScheduleTimes& s) { weekly(s, true); },
     {},
     "S02R01(19|20)"},
    {"SpecialSchedule", [](const ScheduleTimes& s) { special(s, false); }, {}, "S02R9999"},
    {"SpecialScheduleWithRestore",
     [](const ScheduleTimes& s) { special(s, true); },
     {},
     "S02R01(19|20)"},
};

struct CommandParam {
    const CommandCase* command;
    bool usb;
};

void PrintTo(const CommandParam& p, std::ostream* os) {
    *os << p.command->name << (p.usb ? " on USB" : " on the serial link");
}

class ShutdownCommandProcess : public ::testing::TestWithParam<CommandParam> {
protected:
    void TearDown() override {
        stopProcess(lumora_, kStartMs);
        sim_.stop();
    }

    bool linkIsUp() const {
        return GetParam().usb
                   ? eventTexts(folder_.path()).contains(QStringLiteral("UPS is Connect"))
                   : sim_.log().contains("serial-in \"Q1\\r\"");
    }

    TempFolder folder_, runtime_;
    SerialUpsSim sim_;
    QProcess lumora_;
};

TEST_P(ShutdownCommandProcess, TheUpsTakesTheCommand) {
    const CommandCase& c = *GetParam().command;
    const bool usb = GetParam().usb;

    // A slot must fall on today: near midnight, wait for the new day.
    while (QTime::currentTime() > QTime(23, 57)) QThread::msleep(1000);
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime restore = now.addSecs(2 * 3600);
    const ScheduleTimes times{
        folder_.ini(), now.addSecs(kSlotAheadSeconds),
        QDateTime(restore.date(), QTime(restore.time().hour(), restore.time().minute()))};

    const QString socket = runtime_.file("ups-sim.sock");
    ASSERT_TRUE(sim_.start(folder_.file("ups-sim.log"), runtime_.file("pty"), socket))
        << qPrintable(sim_.error());
    ASSERT_TRUE(waitFor([&] { return QFile::exists(socket); }, kStartMs));
    ASSERT_TRUE(installMonitorOnSimulator(folder_.path(), socket));
    ASSERT_TRUE(installProgram(QStringLiteral(STAND_IN_CLOSER), folder_.file("close")));

    const QString ini = folder_.ini();
    lumora::WriteIni(ini, "Mscomm", "ComboPort", usb ? "5" : "1");
    lumora::WriteIni(ini, "Mscomm", "ComDevice1", sim_.ptyPath());
    lumora::WriteIni(ini, "AlarmMessage", "CutACTimeMessage", "1");
    lumora::WriteIni(ini, "AlarmMessage", "BatteryTime", "0.05");
    lumora::WriteIni(ini, "AlarmMessage", "BatteryEndTime", "0.05");
    lumora::WriteIni(ini, "AlarmMessage", "BefoShutDownTime", "120");
    lumora::WriteIni(ini, "AlarmMessage", "ShutTimeMessage", "1");
    if (c.setup) c.setup(times);

    QProcessEnvironment env = monitorEnvironment(runtime_.path(), {});
    env.remove("LUMORA_UPS_SIM_SOCKET");
    env.remove("LUMORA_CLOSER_FOLDER");
    env.remove("LUMORA_CLOSER_MODE");
    env.remove("LUMORA_CLOSER_DELAY_MS");
    lumora_.setProcessEnvironment(env);
    lumora_.setProcessChannelMode(QProcess::ForwardedChannels);
    lumora_.start(folder_.file("Lumora"), {});
    ASSERT_TRUE(lumora_.waitForStarted(kStartMs));

    ASSERT_TRUE(waitFor([&] { return linkIsUp(); }, 60'000)) << sim_.log().toStdString();
    for (const QByteArray& line : c.script) ASSERT_TRUE(sim_.script(line)) << line.constData();

    // The UPS took it: the serial line's text, or what liborv.so sent for the monitor's text.
    const QString q1 = QString::fromLatin1(c.q1);
    const QRegularExpression taken(
        usb ? QStringLiteral("^usb Cmdtest \"%1\\\\r\" Shutdown$").arg(q1)
            : QStringLiteral("^serial-command Shutdown \"%1\"$").arg(q1));
    // Everything but the status polls and the identification, as ups-sim read it.
    const auto received = [&] {
        QStringList out;
        for (const QByteArray& command : upsCommands(sim_.log()))
            if (!command.contains(" Status") && !command.contains(" Identity") &&
                !command.contains(" Rating") && !command.contains(" Probe"))
                out << QString::fromLatin1(command);
        return out;
    };
    EXPECT_TRUE(waitFor([&] { return !received().filter(taken).isEmpty(); }, kCommandMs))
        << "pattern " << taken.pattern().toStdString()
        << "; received: " << received().join(" / ").toStdString()
        << "; events: " << eventTexts(folder_.path()).join(", ").toStdString();
    EXPECT_TRUE(received().filter(QStringLiteral("Refused")).isEmpty())
        << received().join(" / ").toStdString();
}

std::vector<CommandParam> everyCaseOnBothLinks() {
    std::vector<CommandParam> out;
    for (const CommandCase& c : kCases)
        for (bool usb : {true, false}) out.push_back({&c, usb});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Roads, ShutdownCommandProcess, ::testing::ValuesIn(everyCaseOnBothLinks()),
                         [](const auto& info) {
                             return std::string(info.param.command->name) +
                                    (info.param.usb ? "OnUsb" : "OnSerial");
                         });

}  // namespace
