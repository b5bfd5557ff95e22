#include "ScheduleFixture.h"

namespace lumora::test {
namespace {

// Counts every tick of the timers that run the schedule checks.
class ScheduleTicks {
public:
    explicit ScheduleTicks(ScheduleFixture& f) {
        QList<Timer*> timers{f.checks->wakeTimer()};
        for (const char* name :
             {"T_Everyday", "T_Specialday", "SchemaEveryTime", "SchemaSpecialTime"})
            timers << f.timer(name);
        for (Timer* t : timers) QObject::connect(t, &Timer::timeout, [this] { ++count; });
    }
    int count = 0;
};

struct IdleCase {
    const char* name;
    ScheduleFamily family;  // of the shutdown at 18:00 (none: no schedule)
    const char* check;      // switched on by the link
};

class IdleChecks : public ScheduleFixture, public ::testing::WithParamInterface<IdleCase> {};

// Wednesday 12:00; a shutdown at 18:00 with a lead of 10 minutes.
TEST_P(IdleChecks, CostNothingBetweenSlotsAndStillWarnOnTime) {
    const IdleCase& c = GetParam();
    setIni("AlarmMessage", "ShutTimeMessage", "10");
    if (c.family == ScheduleFamily::Weekly) weekly(3, "18:00:00");
    if (c.family == ScheduleFamily::Special) special(2, "2026-03-11", "18:00:00");
    if (c.check) timer(c.check)->start();
    ScheduleTicks ticks(*this);

    clock.advance(3600'000);
    // At most one pass a minute (a suspend is noticed soon after), not ten a second.
    EXPECT_LE(ticks.count, 61);
    if (!c.check) return;

    clock.advance(QTime(13, 0).msecsTo(QTime(17, 48, 59, 950)));
    EXPECT_LE(ticks.count, 6 * 61);
    // Ten passes a second from a minute before the lead on.
    clock.advance(60'000);
    EXPECT_FALSE(warning());
    clock.advance(100);  // the lead began at 17:50:00
    EXPECT_TRUE(warningVisible());
    EXPECT_EQ(warning()->secondsLeft(), 600);
}

INSTANTIATE_TEST_SUITE_P(Table, IdleChecks,
                         ::testing::Values(IdleCase{"NoSchedule", ScheduleFamily::Weekly, nullptr},
                                           IdleCase{"Weekly", ScheduleFamily::Weekly, "T_Everyday"},
                                           IdleCase{"Special", ScheduleFamily::Special,
                                                    "SchemaSpecialTime"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScheduleFixture, ASavedScheduleWakesTheIdleChecksAtOnce) {
    setIni("AlarmMessage", "ShutTimeMessage", "10");
    weekly(3, "18:00:00");
    timer("T_Everyday")->start();
    clock.advance(30 * 60'000 + 30'000);  // 12:30:30, idle
    ASSERT_FALSE(warning());
    weekly(3, "12:35:00");  // within the lead at once
    clock.advance(100);
    EXPECT_TRUE(warningVisible());
    EXPECT_EQ(warning()->secondsLeft(), 270);
}

}  // namespace
}  // namespace lumora::test
