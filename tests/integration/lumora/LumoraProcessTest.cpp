// Runs the built monitor as a real process in a program folder of its own.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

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

// The monitor takes all the descriptors it may have: the soft limit goes up to the hard one.
TEST_F(LumoraProcess, RaisesItsOpenFileLimitToTheHardLimit) {
    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    if (own.rlim_max != RLIM_INFINITY && own.rlim_max <= 1024)
        GTEST_SKIP() << "no hard limit above 1024 here";
    TempFolder dir;
    lumora::WriteIni(dir.ini(), "Mscomm", "ComboPort", "1");
    lumora::WriteIni(dir.ini(), "Mscomm", "ComDevice1", dir.file("no-port"));
    QProcess lumora;
    lumora.setChildProcessModifier([] {
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = 1024;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    });
    start(lumora, install(dir));
    ASSERT_TRUE(waitFor([&] { return eventTexts(dir.path()).contains("Program Start"); }));
    QFile limits(QStringLiteral("/proc/%1/limits").arg(lumora.processId()));
    ASSERT_TRUE(limits.open(QIODevice::ReadOnly));
    QStringList openFiles;
    for (const QByteArray& line : limits.readAll().split('\n'))
        if (line.startsWith("Max open files"))
            openFiles = QString::fromLatin1(line.mid(14)).split(u' ', Qt::SkipEmptyParts);
    ASSERT_GE(openFiles.size(), 2);
    EXPECT_EQ(openFiles[0], openFiles[1]);
    EXPECT_NE(openFiles[0], "1024");
    ::kill(pid_t(lumora.processId()), SIGTERM);
    ASSERT_TRUE(lumora.waitForFinished(20000));
}

// A program of the same user opens 1,100 connections to the single-instance socket in the
// monitor's first seconds, under an open-file limit of 1,024, and says nothing on any of them: the
// monitor stays up (it keeps few connections waiting and drops the silent ones), and a second
// start afterwards still finds it.
TEST_F(LumoraProcess, ABurstOfSilentConnectionsAtStartUpLeavesTheMonitorRunning) {
    constexpr int kConnections = 1100;
    // This test holds a descriptor for each of its connections.
    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    if (own.rlim_max != RLIM_INFINITY && own.rlim_max < kConnections + 200)
        GTEST_SKIP() << "the open-file limit of the test is too low for the burst";
    const rlimit savedOwn = own;
    own.rlim_cur = own.rlim_max;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &own), 0);

    TempFolder dir;
    lumora::WriteIni(dir.ini(), "Mscomm", "ComboPort", "1");
    lumora::WriteIni(dir.ini(), "Mscomm", "ComDevice1", dir.file("no-port"));
    QProcess lumora;
    lumora.setChildProcessModifier([] {
        const rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_NOFILE, &limit);
    });
    start(lumora, install(dir));

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path =
        QFile::encodeName(runtime_.file(QStringLiteral("lumora-%1.socket").arg(::getuid())));
    ASSERT_LT(size_t(path.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_TRUE(waitFor([&] { return QFile::exists(QString::fromLocal8Bit(path)); }, 10000));

    // As fast as they go; a connection the monitor's queue has no room for is tried again.
    std::vector<int> burst;
    QElapsedTimer elapsed;
    elapsed.start();
    for (int i = 0; i < kConnections && elapsed.elapsed() < 5000; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        burst.push_back(fd);
        while (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
               errno == EAGAIN && elapsed.elapsed() < 5000)
            QThread::usleep(200);
    }
    // Held, silent, past the moment the monitor of the report died at (11 s after its start).
    EXPECT_FALSE(waitFor([&] { return lumora.state() == QProcess::NotRunning; }, 15000))
        << "the monitor ended during the burst";
    for (int fd : burst) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &savedOwn);
    ASSERT_EQ(lumora.state(), QProcess::Running);

    // A second start is answered and ends; it does not become a second monitor.
    QProcess again;
    start(again, dir.file(QStringLiteral("Lumora")));
    ASSERT_TRUE(again.waitForFinished(20000));
    EXPECT_EQ(again.exitCode(), 0);
    EXPECT_EQ(lumora.state(), QProcess::Running);
    EXPECT_EQ(eventTexts(dir.path()).count("Program Start"), 1);
    ::kill(pid_t(lumora.processId()), SIGTERM);
    ASSERT_TRUE(lumora.waitForFinished(20000));
    EXPECT_EQ(eventTexts(dir.path()).count("Program End"), 1);
}
