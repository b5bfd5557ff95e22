// scripts/setup run with apt-get, dpkg-query, sudo and sleep replaced by small stand-ins, so that
// what it does when another package manager holds apt's lock is seen without touching the system.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "TempFolder.h"

using lumora::test::TempFolder;

namespace {

struct SetupRun {
    int exitCode = -1;
    QString output;
    QStringList aptCalls;  // the first two words of every apt-get call, in order
};

// lockedCalls: how many apt-get calls in a row find the lock held before it is free (-1: never).
// failure: the error of every call once the lock is free; empty, the call succeeds.
SetupRun runSetup(int lockedCalls, const QString& lockWait, const QString& failure = {}) {
    TempFolder stubs;
    auto script = [&](const QString& name, const QByteArray& body) {
        stubs.write(name, "#!/bin/sh\n" + body);
        QFile::setPermissions(stubs.file(name),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    // Nothing is installed: setup has something to install.
    script(QStringLiteral("dpkg-query"), "exit 1\n");
    script(QStringLiteral("sudo"), "exec \"$@\"\n");
    script(QStringLiteral("sleep"), "exit 0\n");
    const QByteArray dir = stubs.path().toUtf8();
    script(QStringLiteral("apt-get"),
           "echo \"$1 $2\" >> " + dir +
               "/calls\n"
               "n=$(wc -l < " +
               dir +
               "/calls)\n"
               "if [ " +
               QByteArray::number(lockedCalls) + " -lt 0 ] || [ \"$n\" -le " +
               QByteArray::number(lockedCalls) +
               " ]; then\n"
               "  echo 'E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process "
               "4242 (apt-get)' >&2\n"
               "  exit 100\nfi\n"
               "[ -z '" +
               failure.toUtf8() +
               "' ] && exit 0\n"
               "echo '" +
               failure.toUtf8() + "' >&2\nexit 100\n");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"),
               stubs.path() + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("LUMORA_APT_LOCK_WAIT"), lockWait);
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), {QStringLiteral(LUMORA_SOURCE_DIR "/scripts/setup")});
    SetupRun run;
    if (!p.waitForFinished(60'000)) {
        p.kill();
        p.waitForFinished();
        run.output = QStringLiteral("did not end");
        return run;
    }
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.output = QString::fromLocal8Bit(p.readAll());
    run.aptCalls = QString::fromUtf8(stubs.read(QStringLiteral("calls")))
                       .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return run;
}

}  // namespace

TEST(SetupScript, waitsForAHeldPackageLockAndThenInstalls) {
    const SetupRun run = runSetup(2, QStringLiteral("900"));
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_EQ(run.output.count(QStringLiteral("holds the package lock; waiting for it")), 1)
        << run.output.toStdString();
    EXPECT_EQ(run.aptCalls,
              (QStringList{QStringLiteral("update -q"), QStringLiteral("update -q"),
                           QStringLiteral("update -q"), QStringLiteral("install -y")}));
}

TEST(SetupScript, givesUpOnALockHeldBeyondItsBound) {
    const SetupRun run = runSetup(-1, QStringLiteral("6"));
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.output.contains(QStringLiteral("still held after 6 s")))
        << run.output.toStdString();
    // The first try and two more, three seconds apart; the install is never tried.
    EXPECT_EQ(run.aptCalls, QStringList(3, QStringLiteral("update -q")));
}

TEST(SetupScript, anotherAptFailureIsNotWaitedFor) {
    const SetupRun run =
        runSetup(0, QStringLiteral("900"), QStringLiteral("E: Unable to locate package kwrite"));
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.output.contains(QStringLiteral("Unable to locate package")))
        << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(QStringLiteral("waiting for it")));
    EXPECT_EQ(run.aptCalls, QStringList{QStringLiteral("update -q")});
}
