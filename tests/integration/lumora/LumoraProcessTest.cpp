// Runs the built monitor as a real process in a program folder of its own.

#include "IniFile.h"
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

using lumora::test::TempFolder;

namespace {

QString builtProgram() {
    const QString dir = qEnvironmentVariable("LUMORA_PROGRAM_DIR", QStringLiteral(LUMORA_BUILD_PROGRAM_DIR));
    return QDir(dir).filePath(QStringLiteral("Lumora"));
}

// A program folder holding a copy of the monitor, as an installation would.
QString install(const TempFolder& dir) {
    const QString target = dir.file(QStringLiteral("Lumora"));
    EXPECT_TRUE(QFile::copy(builtProgram(), target)) << "no built monitor at " << builtProgram().toStdString();
    QFile::setPermissions(target, QFile::permissions(builtProgram()));
    return target;
}

QStringList eventTexts(const QString& folder) {
    QStringList out;
    const QString name = QStringLiteral("events-%1").arg(quintptr(&out));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QDir(folder).filePath(QStringLiteral("EventRecord.db")));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT EventLine FROM record ORDER BY rowid")))
                while (q.next()) out << q.value(0).toString().mid(23);
        }
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

// Polls until pred holds or the time is up (real processes: real time).
bool waitFor(const std::function<bool()>& pred, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (pred()) return true;
        QThread::msleep(50);
    }
    return pred();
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

TEST_F(LumoraProcess, WritesProgramStartAndProgramEndOnSigterm) {
    TempFolder dir;
    lumora::WriteIni(dir.ini(), "Mscomm", "ComboPort", "1");
    // No UPS: the port is a path where nothing is, never a device of this machine.
    lumora::WriteIni(dir.ini(), "Mscomm", "ComDevice1", dir.file("no-port"));
    QProcess lumora;
    start(lumora, install(dir));
    ASSERT_TRUE(waitFor([&] { return eventTexts(dir.path()).contains("Program Start"); }));
    EXPECT_EQ(lumora::ReadIni(dir.ini(), "Schema", "ShutDown", ""), "0");
    ::kill(pid_t(lumora.processId()), SIGTERM);
    ASSERT_TRUE(lumora.waitForFinished(20000));
    EXPECT_EQ(lumora.exitStatus(), QProcess::NormalExit);
    const QStringList events = eventTexts(dir.path());
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.last(), "Program End");
    EXPECT_EQ(events.count("Program Start"), 1);
    EXPECT_EQ(events.count("Program End"), 1);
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
