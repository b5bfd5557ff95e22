// The closer as a process of its own, as the monitor starts it. Without a desktop (no DISPLAY) it
// makes no pass and reports at once, which is all these tests need of its run.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "IniFile.h"
#include "TempFolder.h"

namespace lumora {
namespace {

class CloserProcessTest : public ::testing::Test {
protected:
    CloserProcessTest() {
        QDir().mkpath(runtimeDir());
        QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ~CloserProcessTest() override {
        if (closer.state() != QProcess::NotRunning) {
            closer.kill();
            closer.waitForFinished(5000);
        }
        if (lockFd >= 0) ::close(lockFd);
    }

    void startCloser(const QString& programDir) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.insert("LUMORA_PROGRAM_DIR", programDir);
        env.insert("XDG_RUNTIME_DIR", runtimeDir());
        closer.setProcessEnvironment(env);
        closer.start(QStringLiteral(CLOSE_PROGRAM), {});
        ASSERT_TRUE(closer.waitForStarted(10000));
    }
    // Holds the one-closer-at-a-time lock as a closer at work does.
    void holdTheLock() {
        const QByteArray path = QFile::encodeName(runtimeDir() + "/lumora-close.lock");
        lockFd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(lockFd, 0);
        ASSERT_EQ(::flock(lockFd, LOCK_EX | LOCK_NB), 0);
    }
    void releaseTheLock() {
        ::close(lockFd);
        lockFd = -1;
    }
    QString schema(const char* key) {
        return ReadIni(folder.ini(), "Schema", key, QStringLiteral("<none>"));
    }
    QString runtimeDir() const { return folder.file("runtime"); }

    test::TempFolder folder;
    QProcess closer;
    int lockFd = -1;
};

// A second closer, started by hand or by a new road while the first still saves documents, waits
// for the first to end; it touches neither the result file nor the report meanwhile, and then
// makes its own run, keeps the first one's list and reports.
TEST_F(CloserProcessTest, ASecondCloserWaitsForTheFirstThenMakesItsOwnRun) {
    holdTheLock();
    folder.write("Tarnix.ini", "[Tarnix]\nCount=2\n[SaveAppFileName]\n1=/first/closer/save\n");
    startCloser(folder.path());

    // Still waiting while the first one works: the first one's result is its own.
    EXPECT_FALSE(closer.waitForFinished(1500));
    EXPECT_EQ(closer.state(), QProcess::Running);
    EXPECT_FALSE(QFile::exists(folder.ini()));
    EXPECT_EQ(folder.read("Tarnix.ini"),
              "[Tarnix]\nCount=2\n[SaveAppFileName]\n1=/first/closer/save\n");

    releaseTheLock();
    ASSERT_TRUE(closer.waitForFinished(15000));
    EXPECT_EQ(closer.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(closer.exitCode(), 0);
    // Its own run: the first one's document still listed, the count covering it, the report
    // written.
    EXPECT_EQ(schema("ShutDown"), "1");
    EXPECT_EQ(schema("TarnixFlag"), "1");
    EXPECT_EQ(schema("SaveList"), "1");
    EXPECT_EQ(ReadIni(folder.file("Tarnix.ini"), "SaveAppFileName", "1"), "/first/closer/save");
    EXPECT_EQ(ReadIni(folder.file("Tarnix.ini"), "Tarnix", "Count"), "2");
}

// Asked to end while it still waits (the monitor's bound ran out), it leaves the other closer's
// result alone and only reports.
TEST_F(CloserProcessTest, ACloserEndedWhileItWaitsOnlyReports) {
    holdTheLock();
    folder.write("Tarnix.ini", "[Tarnix]\nCount=2\n");
    startCloser(folder.path());
    EXPECT_FALSE(closer.waitForFinished(1000));
    closer.terminate();
    ASSERT_TRUE(closer.waitForFinished(10000));
    EXPECT_EQ(schema("ShutDown"), "1");
    EXPECT_EQ(schema("TarnixFlag"), "<none>");
    EXPECT_EQ(folder.read("Tarnix.ini"), "[Tarnix]\nCount=2\n");
}

TEST_F(CloserProcessTest, AMissingProgramFolderIsToldAndNothingIsMade) {
    const QString missing = folder.file("gone/program");
    startCloser(missing);
    ASSERT_TRUE(closer.waitForFinished(15000));
    EXPECT_EQ(closer.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(closer.exitCode(), 0);
    const QString error = QString::fromLocal8Bit(closer.readAllStandardError());
    EXPECT_TRUE(error.contains(QStringLiteral("program folder %1 is missing").arg(missing)))
        << error.toStdString();
    EXPECT_FALSE(QFile::exists(folder.file("gone")));
    // Not even the lock of a run.
    EXPECT_TRUE(QDir(runtimeDir()).isEmpty());
}

}  // namespace
}  // namespace lumora
