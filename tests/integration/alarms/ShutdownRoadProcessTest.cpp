// The shutdown road with real processes: the stand-in closer installed as `close` in a program
// folder, started through the real launcher, on the real clock.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>

#include "IniFile.h"
#include "RealClock.h"
#include "RoadRecorders.h"
#include "ShutdownRoad.h"

namespace lumora::test {
namespace {

const QByteArray kCommand = "S02R9999\r";

class ShutdownRoadProcessTest : public ::testing::Test,
                                public RoadServices<RealClock, DetachedProcessLauncher> {
protected:
    ShutdownRoadProcessTest() {
        // Whatever the closer wrote must be on disk when the command goes out.
        serial.onSend = [this] {
            atSend.tarnixFlag = ini("Schema", "TarnixFlag");
            atSend.saveList = ini("Schema", "SaveList");
            atSend.count = ReadIni(dir.file("Tarnix.ini"), "Tarnix", "Count", "");
        };
    }

    void installCloser() { installCloserInto(dir); }
    // The stand-in closer as `close` of the program folder.
    static void installCloserInto(const TempFolder& folder) {
        const QString target = folder.file("close");
        ASSERT_TRUE(QFile::copy(QStringLiteral(STAND_IN_CLOSER), target));
        QFile::setPermissions(target, QFile::permissions(QStringLiteral(STAND_IN_CLOSER)));
    }

    // Runs the event loop until the road has asked for the power-off, or the time is up.
    bool waitForPowerOff(int ms = 20000) {
        QElapsedTimer t;
        t.start();
        while (powerControl.requests == 0 && t.elapsed() < ms) clock.delay(50);
        return powerControl.requests > 0;
    }

    struct {
        QString tarnixFlag, saveList, count;
    } atSend;
};

TEST_F(ShutdownRoadProcessTest, CloserReportLeadsToOneCommandAndOnePowerOff) {
    installCloser();
    setIni("Schema", "ShutDown", "1");  // left over from an earlier road
    dir.write("Tarnix.ini", "[Tarnix]\nCount=7\n");

    // The closer takes its time, as a real one does: the old "1" must not be taken meanwhile.
    qputenv("LUMORA_CLOSER_DELAY_MS", "500");
    road.begin({kCommand, kCommand});
    qunsetenv("LUMORA_CLOSER_DELAY_MS");
    ASSERT_TRUE(waitForPowerOff());
    EXPECT_EQ(serial.sent, QByteArrayList{kCommand});
    EXPECT_EQ(powerControl.requests, 1);
    EXPECT_EQ(ini("Schema", "ShutDown"), "0");
    // The report came last: the closer's other results were there before it.
    EXPECT_EQ(atSend.tarnixFlag, "1");
    EXPECT_EQ(atSend.saveList, "1");
    EXPECT_EQ(atSend.count, "1");
}

// A closer that ends without its report (it crashed, or could not write the settings file) is
// seen to end: the road goes on at once, not when the 150 s bound runs out.
TEST_F(ShutdownRoadProcessTest, CloserEndingWithoutItsReportIsNotWaitedFor) {
    for (const char* mode : {"silent", "crash"}) {
        SCOPED_TRACE(mode);
        RoadServices<RealClock, DetachedProcessLauncher> r;
        installCloserInto(r.dir);
        qputenv("LUMORA_CLOSER_MODE", mode);
        r.road.begin({kCommand, kCommand});
        qunsetenv("LUMORA_CLOSER_MODE");
        QElapsedTimer t;
        t.start();
        while (r.powerControl.requests == 0 && t.elapsed() < 20000) r.clock.delay(50);
        EXPECT_EQ(r.powerControl.requests, 1);
        EXPECT_EQ(r.serial.sent, QByteArrayList{kCommand});
        EXPECT_EQ(r.ini("Schema", "ShutDown"), "0");
    }
}

// The process ids of the closers started so far, as each left its own.
QList<qint64> closerPids(const TempFolder& dir) {
    QList<qint64> pids;
    QFile runs(dir.file("closer-runs.txt"));
    if (runs.open(QIODevice::ReadOnly))
        for (const QByteArray& line : runs.readAll().split('\n'))
            if (line.toLongLong() > 0) pids << line.toLongLong();
    return pids;
}

// Gone, or a zombie that nobody has reaped yet: either way it runs no more.
bool processEnded(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray line = stat.readAll();
    const qsizetype after = line.lastIndexOf(')');
    return after < 0 || line.size() <= after + 2 || line.at(after + 2) == 'Z';
}

// A closer still at work when the bound runs out is ended before the command goes out: asked
// with SIGTERM, killed 2 s later when it does not listen.
TEST_F(ShutdownRoadProcessTest, ACloserStillAtWorkAfterTheBoundIsEndedBeforeTheCommand) {
    constexpr qint64 kBound = 1000;
    for (const char* mode : {"hang", "stubborn"}) {
        SCOPED_TRACE(mode);
        RoadServices<RealClock, DetachedProcessLauncher> r;
        installCloserInto(r.dir);
        r.road.setCloserBound(kBound);
        bool endedAtSend = false;
        qint64 sentAfter = -1;
        QElapsedTimer t;
        r.serial.onSend = [&] {
            sentAfter = t.elapsed();
            const QList<qint64> pids = closerPids(r.dir);
            endedAtSend = pids.size() == 1 && processEnded(pids.first());
        };
        qputenv("LUMORA_CLOSER_MODE", mode);
        t.start();
        r.road.begin({kCommand, kCommand});
        qunsetenv("LUMORA_CLOSER_MODE");
        while (r.powerControl.requests == 0 && t.elapsed() < 20000) r.clock.delay(50);
        EXPECT_EQ(r.serial.sent, QByteArrayList{kCommand});
        EXPECT_TRUE(endedAtSend);
        EXPECT_GE(sentAfter, kBound);
        // The one that ignores SIGTERM is given its 2 s before it is killed.
        if (QByteArray(mode) == "stubborn") {
            EXPECT_GE(sentAfter, kBound + ShutdownRoad::kCloserEndGraceMs);
        }
        const QList<qint64> pids = closerPids(r.dir);
        for (qint64 pid : pids) EXPECT_TRUE(processEnded(pid)) << pid;
    }
}

// The closer of a cancelled road still saves documents when the next road begins; the next
// road's own closer ends at once. The command waits for the first closer's end.
TEST_F(ShutdownRoadProcessTest, ANewRoadWaitsForTheCloserOfTheCancelledOne) {
    installCloser();
    qputenv("LUMORA_CLOSER_DELAY_MS", "3000");
    road.begin({kCommand, kCommand});
    qunsetenv("LUMORA_CLOSER_DELAY_MS");
    QElapsedTimer started;
    started.start();
    while (closerPids(dir).isEmpty() && started.elapsed() < 10000) clock.delay(50);
    ASSERT_EQ(closerPids(dir).size(), 1);
    road.cancelForLinkChange();

    bool firstEndedAtSend = false;
    serial.onSend = [&] {
        atSend.tarnixFlag = ini("Schema", "TarnixFlag");
        firstEndedAtSend = processEnded(closerPids(dir).value(0));
    };
    qputenv("LUMORA_CLOSER_MODE", "silent");
    road.begin({kCommand, kCommand});
    qunsetenv("LUMORA_CLOSER_MODE");
    ASSERT_TRUE(waitForPowerOff());
    EXPECT_EQ(serial.sent, QByteArrayList{kCommand});
    EXPECT_TRUE(firstEndedAtSend);
    // The first closer's finish was on disk when the command went out.
    EXPECT_EQ(atSend.tarnixFlag, "1");
}

TEST_F(ShutdownRoadProcessTest, MissingCloserProgramGoesOnAtOnce) {
    road.begin({kCommand, kCommand});
    EXPECT_EQ(serial.sent, QByteArrayList{kCommand});
    EXPECT_EQ(powerControl.requests, 1);
    EXPECT_EQ(road.closerStartCount(), 1);
}

}  // namespace
}  // namespace lumora::test
