// The demo as a user runs it: scripts/run with its input closed, the monitor on the simulated UPS,
// a manual shutdown asked for with Ctrl+R in the main window on a real X server. The shutdown
// road runs to its end, and its power-off reaches the demo's stand-in logind, which says so; the
// machine's logind is never asked.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <memory>

#include "IniFile.h"
#include "X11Session.h"

namespace lumora::test {
namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeScript(const QString& path, const QByteArray& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size() &&
           f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The process whose program is this file, or 0.
qint64 processOf(const QString& program) {
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number && QFileInfo("/proc/" + entry + "/exe").symLinkTarget() == program) return pid;
    }
    return 0;
}

// One variable of a running process's environment.
QByteArray environmentOf(qint64 pid, const QByteArray& name) {
    for (const QByteArray& entry : readAll(QStringLiteral("/proc/%1/environ").arg(pid)).split('\0'))
        if (entry.startsWith(name + '=')) return entry.mid(name.size() + 1);
    return {};
}

using DemoPowerOffX11Test = X11SessionTest;

TEST_F(DemoPowerOffX11Test, AManualShutdownReachesTheStandInPowerOffOnly) {
    ASSERT_NO_FATAL_FAILURE(startWindowManager());

    // A source folder of the demo's own: scripts/run as it is, a build that is already there.
    const QDir top(folder_.path());
    ASSERT_TRUE(top.mkpath("scripts") && top.mkpath("build/program") && top.mkpath("build/tests"));
    ASSERT_TRUE(installProgram(LUMORA_SOURCE_DIR "/scripts/run", top.filePath("scripts/run")));
    for (const char* step : {"scripts/setup", "scripts/build"})
        ASSERT_TRUE(writeScript(top.filePath(step), "#!/bin/sh\nexit 0\n"));
    const QString program = top.filePath("build/program");
    ASSERT_TRUE(installPrograms(program, {"Lumora", "liborv.so", "ups-sim"}));
    // The closer's part of the road without touching the test's windows.
    ASSERT_TRUE(installProgram(STAND_IN_CLOSER, program + "/close"));
    ASSERT_TRUE(installProgram(FAKE_LOGIND, top.filePath("build/tests/fake-logind")));

    QProcessEnvironment env = env_;
    env.insert("LUMORA_BUILD_DIR", top.filePath("build"));
    for (const char* name :
         {"LUMORA_DEMO_POWER_OFF", "LUMORA_UPS_SIM_SOCKET", "LUMORA_CLOSER_FOLDER",
          "LUMORA_CLOSER_DELAY_MS", "LUMORA_CLOSER_MODE"})
        env.remove(name);
    QProcess demo;
    demo.setProcessEnvironment(env);
    // What it says goes to a file: the terminal of a user who ran it.
    demo.setProcessChannelMode(QProcess::MergedChannels);
    demo.setStandardOutputFile(runtime_.file("terminal"));
    demo.setStandardInputFile(QProcess::nullDevice());
    demo.start(top.filePath("scripts/run"), {});
    ASSERT_TRUE(demo.waitForStarted(10'000));
    // Whatever happens below, the demo ends as a user ends it, and takes its helpers along.
    const std::unique_ptr<QProcess, void (*)(QProcess*)> ending(
        &demo, [](QProcess* p) { stopProcess(*p, 30'000); });
    const auto output = [&] { return readAll(runtime_.file("terminal")); };
    const QString simLog = top.filePath("build/ups-sim.log");
    // The first status reply over USB is in: the control items are usable.
    ASSERT_TRUE(waitFor([&] { return readAll(simLog).count("usb CmdOutput 1 ") >= 2; }, 60'000))
        << output().constData();
    EXPECT_EQ(ReadIni(program + "/UpsConfigure.ini", "Mscomm", "ComboPort", ""), "5");

    // No tray here: after its note the window comes; a second start brings it to the front.
    XView x(qgetenv("DISPLAY"));
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE(
        waitFor([&] { return x.count("Lumora", "_NET_WM_WINDOW_TYPE_DIALOG") > 0; }, 30'000));
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(program + "/Lumora", {});
    ASSERT_TRUE(second.waitForFinished(15'000));
    Window mainWindow = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            for (Window w : x.find("Lumora", "_NET_WM_WINDOW_TYPE_NORMAL"))
                if (x.viewable(w)) mainWindow = w;
            return mainWindow != 0;
        },
        15'000));

    // Ctrl+R as the user types it, into the main window.
    x.focus(mainWindow);
    x.key(XK_r, XK_Control_L);
    // Ten seconds of countdown, the closer's report, the command, the power-off.
    const QString record = top.filePath("build/power-off.log");
    ASSERT_TRUE(waitFor([&] { return readAll(record).contains("PowerOff interactive"); }, 60'000))
        << output().constData();
    EXPECT_TRUE(
        waitFor([&] { return output().contains("the computer would be powered off now"); }, 10'000))
        << output().constData();
    EXPECT_TRUE(readAll(simLog).contains("usb Cmdtest \"S02R9999\\r\" Shutdown"));
    int powerOffs = 0;
    for (const QByteArray& call : readAll(record).split('\n'))
        powerOffs += call.startsWith("PowerOff");
    EXPECT_EQ(powerOffs, 1);
    // The monitor's system bus was the demo's own, never the one of this test (where nothing
    // answers), let alone the machine's.
    const qint64 monitor = processOf(program + "/Lumora");
    ASSERT_NE(monitor, 0);
    const QByteArray bus = environmentOf(monitor, "DBUS_SYSTEM_BUS_ADDRESS");
    EXPECT_TRUE(bus.startsWith("unix:path=/")) << bus.constData();
    EXPECT_NE(bus, env_.value("DBUS_SYSTEM_BUS_ADDRESS").toUtf8());

    // Ending the demo ends its monitor by the road of the exit items.
    stopProcess(demo, 30'000);
    EXPECT_EQ(demo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(processOf(program + "/Lumora"), 0);
    EXPECT_EQ(eventTexts(program).value(eventTexts(program).size() - 1), "Program End");
}

}  // namespace
}  // namespace lumora::test
