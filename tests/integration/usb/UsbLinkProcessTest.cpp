// The built monitor on the real USB library and the real UPS simulator: it connects, notices
// when the UPS stops answering and connects again when it answers.

#include "IniFile.h"
#include "ProcessRig.h"
#include "TempFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

using lumora::test::eventTexts;
using lumora::test::TempFolder;
using lumora::test::waitFor;

namespace {

// A program folder holding copies of the monitor and its USB library, the library pointed at
// the simulator's socket.
void install(const TempFolder& dir, const QString& socket) {
    ASSERT_TRUE(lumora::test::installPrograms(dir.path(), {"Lumora", "liborv.so"}));
    QFile conf(dir.file("orv-sim.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write(socket.toLocal8Bit() + '\n');
}

}  // namespace

TEST(UsbLinkProcess, ConnectsLogsTheLossAndConnectsAgain) {
    TempFolder dir, runtime;
    const QString socket = runtime.file("ups-sim.sock");

    QProcess sim;
    sim.setProgram(lumora::test::builtProgram("ups-sim"));
    sim.setArguments({"--socket", socket, "--log", runtime.file("ups-sim.log")});
    sim.setProcessChannelMode(QProcess::SeparateChannels);
    sim.start();
    ASSERT_TRUE(sim.waitForStarted(10000));
    ASSERT_TRUE(waitFor([&] { return QFile::exists(socket); }, 10000));

    install(dir, socket);
    lumora::WriteIni(dir.ini(), "Mscomm", "ComboPort", "5");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + runtime.file("no-bus"));
    env.remove("LUMORA_UPS_SIM_SOCKET");
    QProcess lumora;
    lumora.setProcessEnvironment(env);
    lumora.setProcessChannelMode(QProcess::ForwardedChannels);
    lumora.start(dir.file("Lumora"), {});
    ASSERT_TRUE(lumora.waitForStarted(10000));

    const auto count = [&](const char* text) { return eventTexts(dir.path()).count(text); };
    EXPECT_TRUE(waitFor([&] { return count("UPS is Connect") == 1; }));
    EXPECT_EQ(eventTexts(dir.path()).first(), "Program Start");

    const auto script = [&](const QByteArray& line) {
        sim.write(line + '\n');
        ASSERT_TRUE(sim.waitForBytesWritten(10000));
        ASSERT_TRUE(waitFor([&] {
            sim.waitForReadyRead(100);
            return sim.readAll().contains("ok: " + line);
        }, 10000)) << line.constData();
    };
    script("answer off");
    EXPECT_TRUE(waitFor([&] { return count("UPS is disconnect") == 1; }));
    script("answer on");
    EXPECT_TRUE(waitFor([&] { return count("UPS is Connect") == 2; }));
    EXPECT_EQ(eventTexts(dir.path()),
              (QStringList{"Program Start", "UPS is Connect", "UPS is disconnect", "UPS is Connect"}));

    ::kill(pid_t(lumora.processId()), SIGTERM);
    EXPECT_TRUE(lumora.waitForFinished(20000));
    sim.write("quit\n");
    sim.waitForBytesWritten(5000);
    if (!sim.waitForFinished(10000)) sim.kill();
    sim.waitForFinished(5000);
}
