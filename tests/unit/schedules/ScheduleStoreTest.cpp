#include <gtest/gtest.h>

#include "ScheduleStore.h"
#include "ScopedTimeZone.h"

namespace lumora {
namespace {

using namespace ScheduleStore;

// Central European time with its summer time: it begins on 29 March 2026 at 02:00 and ends on
// 25 October 2026 at 03:00.
class CentralEuropeanTime : public ::testing::Test {
protected:
    static QDateTime local(int month, int day, int hour, int minute, int second = 0) {
        return QDateTime(QDate(2026, month, day), QTime(hour, minute, second));
    }

private:
    ScopedTimeZone zone_{ScopedTimeZone::kCentralEurope};
};

TEST_F(CentralEuropeanTime, RestoreMinutesAreRealMinutesAcrossSummerTime) {
    // Shutdown on Saturday 22:00, restart at 07:00: the next morning, an hour less in spring and
    // an hour more in autumn than the clock suggests.
    const QDateTime spring = restartAt(local(3, 28, 22, 0), QTime(7, 0), std::nullopt);
    EXPECT_EQ(spring, local(3, 29, 7, 0));
    EXPECT_EQ(restoreMinutes(spring, local(3, 28, 22, 0, 30)), 8 * 60);
    const QDateTime autumn = restartAt(local(10, 24, 22, 0), QTime(7, 0), std::nullopt);
    EXPECT_EQ(restoreMinutes(autumn, local(10, 24, 22, 0, 30)), 10 * 60);
}

TEST_F(CentralEuropeanTime, ATimeTheClockSkipsStillComes) {
    // 02:30 does not exist on 29 March; the slot comes when the clock would have shown it.
    const QDateTime skipped = localDateTime(QDate(2026, 3, 29), QTime(2, 30));
    ASSERT_TRUE(skipped.isValid());
    EXPECT_EQ(skipped, local(3, 29, 3, 30));
    EXPECT_EQ(secondsUntil(skipped, local(3, 29, 1, 30)), 3600);
    EXPECT_EQ(restoreMinutes(restartAt(local(3, 28, 22, 0), QTime(2, 30), std::nullopt),
                             local(3, 28, 22, 0)),
              4 * 60 + 30);
    EXPECT_EQ(localDateTime(QDate(2026, 3, 28), QTime(2, 30)), local(3, 28, 2, 30));
}

TEST(RestartTimes, TheRestartFollowsTheShutdown) {
    const QDateTime shut(QDate(2026, 3, 11), QTime(22, 0, 0));
    struct Case {
        QTime time;
        std::optional<QDate> date;
        QDateTime expected;
    } const cases[] = {
        {QTime(23, 30), std::nullopt, QDateTime(QDate(2026, 3, 11), QTime(23, 30))},
        {QTime(7, 0), std::nullopt, QDateTime(QDate(2026, 3, 12), QTime(7, 0))},
        // Its seconds play no part.
        {QTime(22, 45, 59), std::nullopt, QDateTime(QDate(2026, 3, 11), QTime(22, 45))},
        // A special entry's restart date counts, whatever the hour.
        {QTime(23, 30), QDate(2026, 3, 13), QDateTime(QDate(2026, 3, 13), QTime(23, 30))},
        {QTime(7, 0), QDate(2026, 3, 13), QDateTime(QDate(2026, 3, 13), QTime(7, 0))},
        {QTime(7, 0), QDate(2026, 3, 11), QDateTime(QDate(2026, 3, 11), QTime(7, 0))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(restartAt(shut, c.time, c.date), c.expected) << c.time.toString().toStdString();
}

TEST(RestoreMinutes, WholeMinutesAheadCappedAtTheMostTheUpsTakes) {
    const QDate day(2026, 3, 11);
    const auto at = [&](int addDays, int h, int m, int s = 0) {
        return QDateTime(day.addDays(addDays), QTime(h, m, s));
    };
    const QDateTime now = at(0, 22, 30, 59);
    EXPECT_EQ(restoreMinutes(at(0, 22, 31), now), 1);
    EXPECT_EQ(restoreMinutes(at(0, 22, 30), now), std::nullopt);
    EXPECT_EQ(restoreMinutes(at(0, 6, 0), now), std::nullopt);
    EXPECT_EQ(restoreMinutes(at(1, 6, 0), now), 450);
    EXPECT_EQ(restoreMinutes(at(7, 21, 8), now), 9998);
    EXPECT_EQ(restoreMinutes(at(8, 22, 30), now), 9999);
    EXPECT_EQ(restoreMinutes(QDateTime(), now), std::nullopt);
}

}  // namespace
}  // namespace lumora
