// Runs the built monitor as a real process in a program folder of its own.

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <csignal>
#include <cstring>

#include "IniFile.h"
#include "ProcessRig.h"
#include "TempFolder.h"

using lumora::test::eventTexts;
using lumora::test::TempFolder;
using lumora::test::waitFor;

namespace {

// A program folder holding a copy of the monitor, as an installation would.
QString install(const TempFolder& dir) {
    EXPECT_TRUE(lumora::test::installPrograms(dir.path(), {QStringLiteral("Lumora")}));
    return dir.file(QStringLiteral("Lumora"));
}

class LumoraProcess : public ::testing::Test {
protected:
    void SetUp() override {
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("QT_QPA_PLATFORM", "offscreen");
        env_.insert("XDG_RUNTIME_DIR", runtime_.path());
        // Nothing here may reach the machine's real logind.
        env_.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + runtime_.file("no-bus"));
    }
    void start(QProcess& p, const QString& program) {
        p.setProcessEnvironment(env_);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(program, {});
        ASSERT_TRUE(p.waitForStarted(10000));
    }
    TempFolder runtime_;
    QProcessEnvironment env_;
};

}  // namespace

// The desktop ending the session, a closed terminal or a hung-up session: the exit item's road.
TEST_F(LumoraProcess, WritesProgramStartAndProgramEndOnSigtermAndSighup) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        TempFolder dir;
        lumora::WriteIni(dir.ini(), "Mscomm", "ComboPort", "1");
        // No UPS: the port is a path where nothing is, never a device of this machine.
        lumora::WriteIni(dir.ini(), "Mscomm", "ComDevice1", dir.file("no-port"));
        QProcess lumora;
        start(lumora, install(dir));
        ASSERT_TRUE(waitFor([&] { return eventTexts(dir.path()).contains("Program Start"); }));
        EXPECT_EQ(lumora::ReadIni(dir.ini(), "Schema", "ShutDown", ""), "0");
        ::kill(pid_t(lumora.processId()), signal);
        ASSERT_TRUE(lumora.waitForFinished(20000));
        EXPECT_EQ(lumora.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(lumora.exitCode(), 0);
        const QStringList events = eventTexts(dir.path());
        ASSERT_FALSE(events.isEmpty());
        EXPECT_EQ(events.last(), "Program End");
        EXPECT_EQ(events.count("Program Start"), 1);
        EXPECT_EQ(events.count("Program End"), 1);
        // The serial exit road also marks the program as ended in the settings file.
        EXPECT_EQ(lumora::ReadIni(dir.ini(), "Mscomm", "Apprun", ""), "0");
    }
}

TEST_F(LumoraProcess, ASecondStartEndsAtOnceWithoutTouchingItsFolder) {
    TempFolder first, second;
    lumora::WriteIni(first.ini(), "Mscomm", "ComboPort", "1");
    lumora::WriteIni(first.ini(), "Mscomm", "ComDevice1", first.file("no-port"));
    QProcess running;
    start(running, install(first));
    ASSERT_TRUE(waitFor([&] { return eventTexts(first.path()).contains("Program Start"); }));

    const QString program = install(second);
    const QStringList before = QDir(second.path()).entryList(QDir::Files | QDir::Hidden);
    QProcess again;
    start(again, program);
    ASSERT_TRUE(again.waitForFinished(20000));
    EXPECT_EQ(again.exitCode(), 0);
    EXPECT_EQ(QDir(second.path()).entryList(QDir::Files | QDir::Hidden), before);
    EXPECT_EQ(running.state(), QProcess::Running);
    EXPECT_EQ(eventTexts(first.path()).count("Program Start"), 1);

    ::kill(pid_t(running.processId()), SIGTERM);
    ASSERT_TRUE(running.waitForFinished(20000));
}
