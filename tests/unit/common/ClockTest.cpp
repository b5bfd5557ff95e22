#include "QtPrinters.h"
#include "RealClock.h"
#include "ScopedTimeZone.h"
#include "Timer.h"
#include "VirtualClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// Collects "name@time" for every tick, so tests read the order of events at a glance.
struct TickLog {
    explicit TickLog(VirtualClock& c) : clock(c) {}
    VirtualClock& clock;
    QStringList entries;
    void attach(Timer& timer, const QString& name) {
        QObject::connect(&timer, &Timer::timeout,
                         [this, name] { entries << QStringLiteral("%1@%2").arg(name).arg(clock.now()); });
    }
};

}  // namespace

TEST(Timer, TicksEveryIntervalOnlyWhileEnabled) {
    VirtualClock clock;
    Timer t(clock, 100);
    TickLog log(clock);
    log.attach(t, "t");
    clock.advance(500);
    EXPECT_TRUE(log.entries.isEmpty());
    t.start();
    clock.advance(350);
    EXPECT_EQ(log.entries, (QStringList{"t@600", "t@700", "t@800"}));
    t.stop();
    clock.advance(1000);
    EXPECT_EQ(log.entries.size(), 3);
}

TEST(Timer, SwitchingOnARunningTimerKeepsItsCountdown) {
    VirtualClock clock;
    Timer t(clock, 1000);
    TickLog log(clock);
    log.attach(t, "t");
    t.start();
    clock.advance(700);
    t.start();  // already on: must not restart
    t.setInterval(1000);  // same interval: must not restart either
    clock.advance(300);
    EXPECT_EQ(log.entries, (QStringList{"t@1000"}));
}

TEST(Timer, ChangingTheIntervalRestartsTheCountdown) {
    VirtualClock clock;
    Timer t(clock, 1000);
    TickLog log(clock);
    log.attach(t, "t");
    t.start();
    clock.advance(700);
    t.setInterval(500);
    clock.advance(499);
    EXPECT_TRUE(log.entries.isEmpty());
    clock.advance(1);
    EXPECT_EQ(log.entries, (QStringList{"t@1200"}));
}

TEST(Timer, IntervalZeroNeverTicks) {
    VirtualClock clock;
    Timer t(clock, qint64(0));
    TickLog log(clock);
    log.attach(t, "t");
    t.start();
    clock.advance(100000);
    EXPECT_TRUE(log.entries.isEmpty());
    EXPECT_TRUE(t.isEnabled());
    t.setInterval(250);  // gains an interval while on: now it ticks
    clock.advance(250);
    EXPECT_EQ(log.entries, (QStringList{"t@100250"}));
}

TEST(Timer, SimultaneousTicksRunInSwitchOnOrder) {
    VirtualClock clock;
    Timer a(clock, 200), b(clock, 100), c(clock, 200);
    TickLog log(clock);
    log.attach(a, "a");
    log.attach(b, "b");
    log.attach(c, "c");
    c.start();
    a.start();
    b.start();
    clock.advance(200);
    EXPECT_EQ(log.entries, (QStringList{"b@100", "c@200", "a@200", "b@200"}));
}

TEST(Timer, HandlerWaitingInDelayIsNotReenteredWhileOthersTick) {
    VirtualClock clock;
    Timer slow(clock, 100), fast(clock, 50);
    QStringList events;
    int depth = 0, maxDepth = 0;
    QObject::connect(&slow, &Timer::timeout, [&] {
        maxDepth = std::max(maxDepth, ++depth);
        events << QStringLiteral("slow-begin@%1").arg(clock.now());
        clock.delay(300);
        events << QStringLiteral("slow-end@%1").arg(clock.now());
        --depth;
    });
    QObject::connect(&fast, &Timer::timeout,
                     [&] { events << QStringLiteral("fast@%1").arg(clock.now()); });
    slow.start();
    fast.start();
    clock.advance(100);
    EXPECT_EQ(maxDepth, 1);
    EXPECT_EQ(events, (QStringList{"fast@50", "slow-begin@100", "fast@100", "fast@150", "fast@200",
                                   "fast@250", "fast@300", "fast@350", "fast@400", "slow-end@400"}));
    // The slow timer goes on ticking on its own period afterwards.
    events.clear();
    clock.advance(100);
    EXPECT_TRUE(events.contains("slow-begin@500"));
}

TEST(Timer, HandlerMayDestroyItsOwnTimer) {
    VirtualClock clock;
    auto* t = new Timer(clock, 10);
    int ticks = 0;
    QObject::connect(t, &Timer::timeout, [&] {
        ++ticks;
        delete t;
    });
    t->start();
    clock.advance(100);
    EXPECT_EQ(ticks, 1);
}

TEST(VirtualClock, WallTimeFollowsMonotonicTime) {
    VirtualClock clock(QDateTime(QDate(2026, 3, 7), QTime(15, 5, 0)));
    clock.advance(61000);
    EXPECT_EQ(clock.wallNow(), QDateTime(QDate(2026, 3, 7), QTime(15, 6, 1)));
    clock.setWallTime(QDateTime(QDate(2027, 1, 1), QTime(0, 0, 0)));
    clock.advance(1000);
    EXPECT_EQ(clock.wallNow(), QDateTime(QDate(2027, 1, 1), QTime(0, 0, 1)));
}

// The local date and time with the offset looked up once a minute: the same as wallNow() through
// both changes of summer time, before 1970, after the system clock is set, and for a new time
// zone of the system from the next minute on.
TEST(VirtualClock, WallFieldsAreTheLocalTimeThroughChangesOfTheOffset) {
    ScopedTimeZone zone(ScopedTimeZone::kCentralEurope);
    const auto sameAsWallNow = [](const VirtualClock& clock) {
        const QDateTime wall = clock.wallNow();
        const Clock::WallFields fields = clock.wallFields();
        EXPECT_EQ(fields.date, wall.date()) << wall.toString(Qt::ISODateWithMs).toStdString();
        EXPECT_EQ(fields.time, wall.time()) << wall.toString(Qt::ISODateWithMs).toStdString();
    };
    // Steps of 7.3 s from two minutes before each change to two minutes after it.
    for (const QDateTime& start : {QDateTime(QDate(2026, 3, 29), QTime(1, 58, 0)),
                                   QDateTime(QDate(2026, 10, 25), QTime(1, 58, 0)),
                                   QDateTime(QDate(1969, 12, 31), QTime(23, 59, 0, 950))}) {
        VirtualClock clock(start);
        for (int step = 0; step < 20 + 3600 / 7; ++step) {
            sameAsWallNow(clock);
            clock.advance(7'300);
        }
    }
    // Summer time has begun: 01:59:59 is followed by 03:00:00.
    VirtualClock clock(QDateTime(QDate(2026, 3, 29), QTime(1, 59, 59)));
    clock.wallFields();
    clock.advance(1000);
    EXPECT_EQ(clock.wallFields().time, QTime(3, 0, 0));
    // The system clock is set back within the same minute and to another day.
    clock.setWallTime(QDateTime(QDate(2026, 3, 29), QTime(3, 0, 0)).addMSecs(-1));
    EXPECT_EQ(clock.wallFields().time, QTime(1, 59, 59, 999));
    clock.setWallTime(QDateTime(QDate(2026, 7, 1), QTime(12, 0, 30)));
    sameAsWallNow(clock);
    {
        // The system's time zone changes: shown from the next minute on.
        ScopedTimeZone tokyo("JST-9");
        const qint64 utc = clock.wallMSecs();
        clock.advance(30'000);
        EXPECT_EQ(clock.wallMSecs(), utc + 30'000);
        const QDateTime inTokyo = QDateTime::fromMSecsSinceEpoch(clock.wallMSecs());
        EXPECT_EQ(inTokyo.offsetFromUtc(), 9 * 3600);
        EXPECT_EQ(clock.wallFields().date, inTokyo.date());
        EXPECT_EQ(clock.wallFields().time, inTokyo.time());
    }
}

TEST(RealClock, DelayWaitsWhileTimersTick) {
    RealClock clock;
    Timer t(clock, 100);
    int ticks = 0;
    QObject::connect(&t, &Timer::timeout, [&] { ++ticks; });
    t.start();
    const qint64 before = clock.now();
    clock.delay(300);
    EXPECT_GE(clock.now() - before, 300);
    // Roughly three ticks; how many exactly depends on the machine's load.
    EXPECT_GE(ticks, 1);
}

TEST(VirtualClock, DelayUntilEndsAtTheTickThatMeetsItsCondition) {
    VirtualClock clock;
    Timer t(clock, 300);
    int ticks = 0;
    QObject::connect(&t, &Timer::timeout, [&] { ++ticks; });
    t.start();
    EXPECT_TRUE(clock.delayUntil(5000, [&] { return ticks == 2; }));
    EXPECT_EQ(clock.now(), 600);
    // Never met: the whole bound passes.
    EXPECT_FALSE(clock.delayUntil(1000, [] { return false; }));
    EXPECT_EQ(clock.now(), 1600);
    // Met at the start: no time passes.
    EXPECT_TRUE(clock.delayUntil(1000, [] { return true; }));
    EXPECT_EQ(clock.now(), 1600);
}

TEST(RealClock, DelayUntilEndsWhenWokenWithItsConditionMet) {
    RealClock clock;
    bool happened = false;
    // What the wait waits for happens outside any timer of the clock, as an event of the loop.
    QTimer::singleShot(20, [&] {
        happened = true;
        clock.wake();
    });
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_TRUE(clock.delayUntil(60000, [&] { return happened; }));
    // Far below the bound: the wake ended the wait, not the bound.
    EXPECT_LT(elapsed.elapsed(), 30000);
}

// A tick with leeway waits for the next wake-up of another timer when that comes within its
// leeway, and comes at the end of it otherwise; it is never early and keeps its own period. Two
// ticks with leeway share a wake-up too.
TEST(Timer, ATickWithLeewaySharesTheNextWakeUpOfAnotherTimer) {
    VirtualClock clock;
    clock.wakeAsTheRealClock();
    Timer second(clock, 1000), poll(clock, 4000), sample(clock, 5000);
    poll.setLeeway(1000);
    sample.setLeeway(1000);
    TickLog log(clock);
    log.attach(second, "second");
    log.attach(poll, "poll");
    log.attach(sample, "sample");
    poll.start();
    sample.start();
    clock.advance(250);
    second.start();
    clock.advance(10'050);
    EXPECT_EQ(log.entries,
              (QStringList{"second@1250", "second@2250", "second@3250", "poll@4250", "second@4250",
                           "sample@5250", "second@5250", "second@6250", "second@7250", "poll@8250",
                           "second@8250", "second@9250", "sample@10250", "second@10250"}));
    EXPECT_EQ(clock.wakeUps(), 10);

    // Without the once-a-second timer: each comes at the end of its leeway, or with the other.
    second.stop();
    log.entries.clear();
    clock.advance(6000);
    EXPECT_EQ(log.entries, (QStringList{"poll@13000", "sample@16000", "poll@16000"}));
    EXPECT_EQ(clock.wakeUps(), 12);
}
