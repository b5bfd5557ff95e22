/*
 * Drives the schedule checks on a virtual clock and follows a slot from the INI to the command for
 * the UPS. A timer tick finds the due slot and its countdown, a warning opens within the lead, and
 * the end of the countdown hands a command to road and starts a process through launcher. The
 * command goes out and the power-off follows once Schema/ShutDown reads 1. Tests write the INI,
 * start a check by its timer name and advance the clock; setWallTime jumps the time of day, as
 * after a suspend.
 */
#include "MonitorState.h"
#include "ScheduleFixture.h"

namespace lumora::test {
namespace {

// One weekly entry against one lead. The lead is in minutes and the countdown in seconds, so a
// lead of "1" covers 60 seconds.
struct TimingCase {
    const char* name;
    int slot;                      // weekly slot that carries the shutdown (today is 3)
    QString shutTime;              // "" = at(offset)
    int offset;                    // seconds from now
    QString lead;                  // ShutTimeMessage
    std::optional<int> countdown;  // nothing: the check computed nothing
    bool warns;
};

class WeeklyTiming : public ScheduleFixture, public ::testing::WithParamInterface<TimingCase> {};

// One tick, 100 ms after the start, is enough to judge the slot. The countdown works in whole
// seconds of the clock: a slot 60 seconds ahead still counts 60 after those 100 ms.
TEST_P(WeeklyTiming, CountdownAndWarning) {
    const TimingCase& c = GetParam();
    setIni("AlarmMessage", "ShutTimeMessage", c.lead);
    weekly(c.slot, c.shutTime.isEmpty() ? at(c.offset) : c.shutTime);
    timer("T_Everyday")->start();
    clock.advance(100);
    // The slot and its countdown are filled even when no warning is due: 61 seconds ahead and 90
    // seconds past both name slot 3.
    if (c.countdown) {
        ASSERT_TRUE(checks->dueSlot().has_value());
        EXPECT_EQ(checks->dueSlot()->k, c.slot);
        EXPECT_EQ(checks->countdown(), *c.countdown);
    } else {
        EXPECT_FALSE(checks->dueSlot().has_value());
    }
    // Window, flag and event line have to agree, so a warning that opens without being recorded
    // fails here.
    EXPECT_EQ(warningVisible(), c.warns);
    EXPECT_EQ(checks->alarmShown(), c.warns);
    EXPECT_EQ(events().count(ScheduleWarningWindow::kWarningEvent), c.warns ? 1 : 0);
}

// The lead is inclusive: 60 seconds warn and 61 do not, and neither do 0 and -90. A missing or
// unreadable lead counts as an hour, which the 3000 seconds probe: far more than a minute, yet
// under 3600. A time that is not plain HH:mm:ss within the 24-hour day gives no slot at all.
INSTANTIATE_TEST_SUITE_P(
    Table, WeeklyTiming,
    ::testing::Values(TimingCase{"DueNow", 3, "", 0, "1", 0, false},
                      TimingCase{"WithinLead", 3, "", 30, "1", 30, true},
                      TimingCase{"AtTheLead", 3, "", 60, "1", 60, true},
                      TimingCase{"BeyondLead", 3, "", 61, "1", 61, false},
                      TimingCase{"Past", 3, "", -90, "1", -90, false},
                      TimingCase{"OtherWeekday", 4, "", 30, "1", std::nullopt, false},
                      TimingCase{"MissingLeadTakesTheFirstRunHour", 3, "", 3000, "", 3000, true},
                      TimingCase{"GarbageLeadTakesTheFirstRunHour", 3, "", 3000, "x", 3000, true},
                      TimingCase{"HourOutOfRange", 3, "25:00:00", 0, "1", std::nullopt, false},
                      TimingCase{"WithoutSeconds", 3, "12:00:30x", 0, "1", std::nullopt, false},
                      TimingCase{"TwelveHourForm", 3, "12:00:30 PM", 0, "1", std::nullopt, false},
                      TimingCase{"ActionOff", 3, "None", 0, "1", std::nullopt, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The slot lies 30 seconds ahead, inside even a one-minute lead, so the flag alone keeps it from
// counting. Text that merely begins with 1 is refused as well.
TEST_F(ScheduleFixture, WeeklyFlagCountsOnlyAsTheNumberOne) {
    for (const QString flag : {"0", "2", "", "1x", "yes"}) {
        weekly(3, at(30), flag);
        timer("SchemaEveryTime")->start();
        clock.advance(100);
        EXPECT_FALSE(checks->dueSlot().has_value()) << flag.toStdString();
        EXPECT_FALSE(warning());
    }
}

struct SpecialCase {
    const char* name;
    QString date;
    bool today;  // the entry counts for today: the weekly check is switched off
};

class SpecialDates : public ScheduleFixture, public ::testing::WithParamInterface<SpecialCase> {};

// The special slot is 40 seconds ahead and the weekly one 20, so the countdown tells which plan
// was followed. The special one wins on its day although it comes later.
TEST_P(SpecialDates, TodayWinsOverTheWeeklyPlan) {
    const SpecialCase& c = GetParam();
    setIni("AlarmMessage", "ShutTimeMessage", "1");
    weekly(3, at(20));
    special(4, c.date, at(40));
    Timer* weeklyCheck = timer("T_Everyday");
    timer("T_Specialday")->start();
    // Stopped so that a weekly timer found running after the tick can only have been started by
    // the special check.
    weeklyCheck->stop();
    clock.advance(100);
    EXPECT_EQ(weeklyCheck->isEnabled(), !c.today);
    clock.advance(100);  // a weekly tick runs only when the special check let it
    ASSERT_TRUE(checks->dueSlot().has_value());
    if (c.today) {
        EXPECT_EQ(checks->dueSlot()->family, ScheduleFamily::Special);
        EXPECT_EQ(checks->dueSlot()->k, 4);
        EXPECT_EQ(checks->countdown(), 40);
    } else {
        EXPECT_EQ(checks->dueSlot()->family, ScheduleFamily::Weekly);
        EXPECT_EQ(checks->countdown(), 20);
    }
}

// Only an ISO date that exists counts. 11.03.2026 means the same day as the first case but is not
// accepted, and February has no 30th, so both leave the day to the weekly plan.
INSTANTIATE_TEST_SUITE_P(Table, SpecialDates,
                         ::testing::Values(SpecialCase{"Today", "2026-03-11", true},
                                           SpecialCase{"OtherDay", "2026-03-12", false},
                                           SpecialCase{"LocaleForm", "11.03.2026", false},
                                           SpecialCase{"ImpossibleDate", "2026-02-30", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// With no special entry set, the special check has no reason to stop the weekly timer. The 300 ms
// leave room for several ticks of both.
TEST_F(ScheduleFixture, SpecialCheckWithoutFlaggedEntryLeavesTheWeeklyCheckAlone) {
    timer("SchemaSpecialTime")->start();
    timer("SchemaEveryTime")->start();
    clock.advance(300);
    EXPECT_TRUE(timer("SchemaEveryTime")->isEnabled());
}

// In command, the two digits after S are the delay in minutes and the four after the last R the
// minutes until the restart, with 9999 when no restore is set. A delay of 120 seconds and a
// restart 123 minutes on give S02R0123.
struct EndCase {
    const char* name;
    LinkMode link;
    bool withRestore;
    QByteArray command;
    const char* befoShutDownTime = "120";
};

class CountdownEnd : public ScheduleFixture, public ::testing::WithParamInterface<EndCase> {};

// Follows a shutdown ten seconds away up to the power-off. The link decides both the timer that
// checks and the form of the command: USB puts an R in front, serial ends it with a carriage
// return.
TEST_P(CountdownEnd, HandsTheScheduledCommandToTheRoadOnce) {
    const EndCase& c = GetParam();
    state.usbMode = c.link;
    setIni("AlarmMessage", "ShutTimeMessage", "1");
    setIni("AlarmMessage", "BefoShutDownTime", c.befoShutDownTime);
    weekly(3, at(10));
    if (c.withRestore)  // 123 minutes after the minute of the shut time
        restore("SchemaEvery", 3,
                clock.wallNow().time().addSecs(10 + 123 * 60).toString("HH:mm:ss"));
    timer(c.link == LinkMode::Usb ? "T_Everyday" : "SchemaEveryTime")->start();
    clock.advance(100);
    ASSERT_TRUE(warningVisible());
    // At 9.1 seconds one second is left and nothing has been handed over; the next second brings
    // the countdown to 0.
    clock.advance(9000);
    EXPECT_FALSE(road.isPending());
    EXPECT_EQ(warning()->countdownLabel()->text(), "System ShutDown After 1 Seconds");
    clock.advance(1000);
    EXPECT_TRUE(road.isPending());
    EXPECT_FALSE(warning());
    EXPECT_EQ(road.command(), c.command);
    // The one process started is the closer; road stays pending until its report arrives.
    EXPECT_EQ(launcher.started.size(), 1);
    EXPECT_TRUE(state.serial.AcFailAlarmArmed);

    // The shut second and every later tick of the day start nothing more.
    clock.advance(5000);
    EXPECT_EQ(launcher.started.size(), 1);
    EXPECT_FALSE(warning());

    // Plays the closer's report, which road waits for before it sends the command and asks for the
    // power-off.
    setIni("Schema", "ShutDown", "1");
    clock.advance(200);
    const SentCommands& link = c.link == LinkMode::Usb ? usb : serial;
    // Comparing the whole list also proves that the command went out just once.
    EXPECT_EQ(link.sent, QByteArrayList{c.command});
    EXPECT_EQ(power.powerOffs, 1);

    // Warning rows at the load; the end is no relief.
    EXPECT_EQ(events(), QStringList{ScheduleWarningWindow::kWarningEvent});
    ASSERT_EQ(historyRows().size(), 1);
    EXPECT_TRUE(historyRows().first().startsWith(ScheduleWarningWindow::kWarningStatus + "|"));
    // The counters stand for AC Fail, Battery Low and Schedule Down; a scheduled shutdown raises
    // the last one alone.
    EXPECT_EQ(todaysCounts(), "0|0|1");
}

INSTANTIATE_TEST_SUITE_P(
    Table, CountdownEnd,
    ::testing::Values(EndCase{"UsbRestore", LinkMode::Usb, true, "RS02R0123"},
                      EndCase{"UsbNoRestore", LinkMode::Usb, false, "RS02R9999"},
                      EndCase{"SerialRestore", LinkMode::Serial, true, "S02R0123\r"},
                      EndCase{"SerialNoRestore", LinkMode::Serial, false, "S02R9999\r"},
                      // A hand-edited delay: whole minutes from 1 to 10, the CR kept.
                      EndCase{"SerialMinuteAndAHalf", LinkMode::Serial, false, "S02R9999\r", "90"},
                      EndCase{"SerialAnHour", LinkMode::Serial, false, "S10R9999\r", "3600"},
                      EndCase{"UsbHalfAMinute", LinkMode::Usb, true, "RS01R0123", "30"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RestoreCase {
    const char* name;
    ScheduleFamily family;
    QString restartTime;
    QString restartDate;   // special entries only
    qint64 closerTakesMs;  // from the end of the countdown to the closer's report
    QByteArray sent;       // what reaches the UPS
};

class RestoreTimes : public ScheduleFixture, public ::testing::WithParamInterface<RestoreCase> {};

// Shutdown today (Wednesday 11 March) at 12:00:05; the command goes out when the closer reports.
TEST_P(RestoreTimes, TheUpsIsToldTheRealMinutesUntilTheRestart) {
    const RestoreCase& c = GetParam();
    state.usbMode = LinkMode::Usb;
    setIni("AlarmMessage", "ShutTimeMessage", "1");
    // 600 seconds are the 10 minutes behind RS10 in the expected commands.
    setIni("AlarmMessage", "BefoShutDownTime", "600");
    if (c.family == ScheduleFamily::Weekly) {
        weekly(3, at(5));
        restore("SchemaEvery", 3, c.restartTime);
        timer("T_Everyday")->start();
    } else {
        special(2, "2026-03-11", at(5));
        restore("SchemaSpecial", 2, c.restartTime);
        // A special entry carries a restart date, so its restart may lie days ahead; a weekly one
        // has only a time of day.
        setIni("Schema", "SchemaSpecialRebootYear2", c.restartDate);
        timer("T_Specialday")->start();
    }
    // Six seconds carry the clock past the shut time at 12:00:05.
    clock.advance(6000);
    ASSERT_TRUE(road.isPending());
    // Waiting for the closer is taken off the minutes: 120,000 ms turn 0090 into 0088.
    clock.advance(c.closerTakesMs);
    setIni("Schema", "ShutDown", "1");
    clock.advance(200);
    EXPECT_EQ(usb.sent, QByteArrayList{c.sent});
}

// From about 12:00:06 to 13:30 are just under 90 minutes, sent as 0090. A weekly 06:00 is 18 hours
// on, or 1080 minutes, and 11:00 two days later is 47 hours, or 2820. A special restart before the
// shutdown gives 9999, as does one eight days on, whose 11520 minutes do not fit four digits. With
// no usable date, a special entry takes the next time its hour comes.
INSTANTIATE_TEST_SUITE_P(
    Table, RestoreTimes,
    ::testing::Values(
        RestoreCase{"WeeklyLaterToday", ScheduleFamily::Weekly, "13:30:00", "", 0, "RS10R0090"},
        // Earlier on the clock than the shutdown: the next morning, not "never".
        RestoreCase{"WeeklyNextMorning", ScheduleFamily::Weekly, "06:00:00", "", 0, "RS10R1080"},
        // The minutes count from the moment the command goes out.
        RestoreCase{"AfterASlowCloser", ScheduleFamily::Weekly, "13:30:00", "", 120'000,
                    "RS10R0088"},
        RestoreCase{"SpecialNextDay", ScheduleFamily::Special, "13:00:00", "2026-03-12", 0,
                    "RS10R1500"},
        RestoreCase{"SpecialTwoDaysOnEarlierHour", ScheduleFamily::Special, "11:00:00",
                    "2026-03-13", 0, "RS10R2820"},
        RestoreCase{"SpecialBeforeTheShutdown", ScheduleFamily::Special, "11:00:00", "2026-03-11",
                    0, "RS10R9999"},
        RestoreCase{"SpecialBeyondWhatTheUpsTakes", ScheduleFamily::Special, "12:00:00",
                    "2026-03-19", 0, "RS10R9999"},
        RestoreCase{"SpecialWithoutItsDate", ScheduleFamily::Special, "06:00:00", "None", 0,
                    "RS10R1080"}),
    [](const auto& info) { return std::string(info.param.name); });

struct LateCase {
    const char* name;
    LinkMode link;
    const char* weeklyCheck;
    QByteArray command;
};

class LateTick : public ScheduleFixture, public ::testing::WithParamInterface<LateCase> {};

// An open warning ends on a countdown of 0 or below, because a tick may miss the shut second; a
// test for exactly 0 would leave the warning standing. Without an open warning a passed slot
// starts none, as the Past case of WeeklyTiming shows.
TEST_P(LateTick, StillEndsTheCountdown) {
    const LateCase& c = GetParam();
    state.usbMode = c.link;
    setIni("AlarmMessage", "ShutTimeMessage", "1");
    weekly(3, at(30));
    timer(c.weeklyCheck)->start();
    clock.advance(100);
    ASSERT_TRUE(warning());
    // The program was held up past the shut second: the first tick after it sees -5.
    clock.setWallTime(clock.wallNow().addSecs(35));
    clock.advance(500);
    EXPECT_TRUE(road.isPending());
    EXPECT_EQ(road.command(), c.command);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LateTick,
    ::testing::Values(LateCase{"Usb", LinkMode::Usb, "T_Everyday", "RS02R9999"},
                      LateCase{"Serial", LinkMode::Serial, "SchemaEveryTime", "S02R9999\r"}),
    [](const auto& info) { return std::string(info.param.name); });

// Both special entries fall on today, the later one written first. Slot 2 ends first, at 20
// seconds, and brings its own restart 7 minutes on; slot 5's restart would be little more than 5
// minutes away and give another number.
TEST_F(ScheduleFixture, SeveralEntriesTodayEndAtTheFirstWithItsOwnRestore) {
    state.usbMode = LinkMode::Usb;
    setIni("AlarmMessage", "ShutTimeMessage", "1");
    setIni("AlarmMessage", "BefoShutDownTime", "120");
    special(5, "2026-03-11", at(40));
    restore("SchemaSpecial", 5, clock.wallNow().time().addSecs(40 + 5 * 60).toString("HH:mm:ss"));
    special(2, "2026-03-11", at(20));
    restore("SchemaSpecial", 2, clock.wallNow().time().addSecs(20 + 7 * 60).toString("HH:mm:ss"));
    timer("T_Specialday")->start();
    clock.advance(100);
    EXPECT_EQ(checks->countdown(), 20);
    clock.advance(20000);
    ASSERT_TRUE(road.isPending());
    EXPECT_EQ(road.command(), "RS02R0007");
    // The clock now passes slot 5's time at 40 seconds, which must start no second process and add
    // no second count.
    clock.advance(30000);
    EXPECT_EQ(launcher.started.size(), 1);
    EXPECT_EQ(todaysCounts(), "0|0|1");
}

// The OK button, Image5, hides the window for 5 seconds while the countdown runs on. The waits of
// 4800, 200 and 3000 ms add up to the 8 seconds of the shutdown, so the second hiding, which would
// last until second 10, is still on when the end comes.
TEST_F(ScheduleFixture, OkHidesForFiveSecondsAndTheEndComesWhileHidden) {
    warnOfWeeklyShutdownIn(8);
    ASSERT_TRUE(warningVisible());
    // The label is still empty when the warning has just opened; the seconds appear on it with
    // later ticks.
    EXPECT_TRUE(warning()->countdownLabel()->text().isEmpty());
    warning()->findChild<QToolButton*>("Image5")->click();
    EXPECT_FALSE(warningVisible());
    clock.advance(4800);
    EXPECT_FALSE(warningVisible());
    clock.advance(200);
    EXPECT_TRUE(warningVisible());
    warning()->findChild<QToolButton*>("Image5")->click();
    clock.advance(3000);
    EXPECT_TRUE(road.isPending());
    EXPECT_FALSE(warning());
}

// close() returns false because the window refuses the request. The warning stays up and counts
// on, so closing it is no way to call the shutdown off.
TEST_F(ScheduleFixture, TheWindowManagerCannotCloseTheWarning) {
    warnOfWeeklyShutdownIn(8);
    ASSERT_TRUE(warningVisible());
    EXPECT_FALSE(warning()->close());
    clock.advance(1000);
    EXPECT_TRUE(warningVisible());
    EXPECT_EQ(warning()->countdownLabel()->text(), "System ShutDown After 7 Seconds");
    clock.advance(7000);
    EXPECT_TRUE(road.isPending());
    EXPECT_EQ(todaysCounts(), "0|0|1");
}

// scheduleSaved() removes the warning and writes a relief line to the events and the history. The
// day's count stays at 1: the warning was counted although no shutdown followed.
TEST_F(ScheduleFixture, ASavedScheduleCallsTheWarningOffAndTheChecksJudgeAfresh) {
    setIni("AlarmMessage", "ShutTimeMessage", "1");
    weekly(3, at(30));
    timer("T_Everyday")->start();
    clock.advance(1000);
    ASSERT_TRUE(warning());
    checks->scheduleSaved();
    EXPECT_FALSE(warning());
    EXPECT_EQ(todaysCounts(), "0|0|1");
    EXPECT_EQ(events(), (QStringList{ScheduleWarningWindow::kWarningEvent,
                                     ScheduleWarningWindow::kRelieveText}));
    ASSERT_EQ(historyRows().size(), 2);
    EXPECT_TRUE(historyRows().at(1).startsWith(ScheduleWarningWindow::kRelieveText + "|"));

    clock.advance(100);  // the plan still shuts down within the lead: a new warning
    EXPECT_TRUE(warningVisible());
    EXPECT_EQ(events().count(ScheduleWarningWindow::kWarningEvent), 2);
    EXPECT_FALSE(road.isPending());
}

// The checks of both links see the same slot for two seconds of ticks and have to share one
// warning instead of recording one each.
TEST_F(ScheduleFixture, OneWarningForBothLinksChecks) {
    setIni("AlarmMessage", "ShutTimeMessage", "1");
    weekly(3, at(30));
    timer("T_Everyday")->start();
    timer("SchemaEveryTime")->start();
    clock.advance(2000);
    EXPECT_EQ(events().count(ScheduleWarningWindow::kWarningEvent), 1);
}

struct MidnightCase {
    const char* name;
    bool thursdayFlagged;  // Thursday's slot (22:00, restore 07:00) is set as well
};

// After the jump the weekday is Thursday, but the warning remains tied to the slot it opened for.
// Looking the slot up afresh would lose Wednesday's shutdown or take Thursday's in its place.
class MissedAcrossMidnight : public ScheduleFixture,
                             public ::testing::WithParamInterface<MidnightCase> {};

// Wednesday's shutdown at 23:59:59 (restore 07:00) warns; the program is held up (a suspend, a
// long print) until after midnight.
TEST_P(MissedAcrossMidnight, TheWarningEndsForItsOwnSlotAtOnce) {
    state.usbMode = LinkMode::Usb;
    clock.setWallTime(QDateTime(kToday, QTime(23, 59, 40)));
    setIni("AlarmMessage", "ShutTimeMessage", "1");
    weekly(3, "23:59:59");
    restore("SchemaEvery", 3, "07:00:00");
    if (GetParam().thursdayFlagged) {
        // Thursday's own slot is a decoy: its restart at 23:00 would be about 1380 minutes away,
        // so the command would show if it were taken.
        weekly(4, "22:00:00");
        restore("SchemaEvery", 4, "23:00:00");
    }
    timer("T_Everyday")->start();
    clock.advance(100);
    ASSERT_TRUE(warningVisible());
    clock.setWallTime(QDateTime(kToday.addDays(1), QTime(0, 0, 30)));
    clock.advance(500);
    ASSERT_TRUE(road.isPending());
    EXPECT_FALSE(warning());
    // From shortly after 00:00:30 to Wednesday's restart at 07:00 are just under 420 minutes.
    EXPECT_EQ(road.command(), "RS02R0420");
}

INSTANTIATE_TEST_SUITE_P(Table, MissedAcrossMidnight,
                         ::testing::Values(MidnightCase{"NextDayFree", false},
                                           MidnightCase{"NextDaySet", true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct AtMidnightCase {
    const char* name;
    ScheduleFamily family;
    const char* check;
};

class ShutdownAtMidnight : public ScheduleFixture,
                           public ::testing::WithParamInterface<AtMidnightCase> {};

// 00:00:00 belongs to the day it begins, so the shutdown of this night stands in Thursday's slot 4
// or under 2026-03-12, and the check has to find it on Wednesday evening.
TEST_P(ShutdownAtMidnight, WarnsFromThePreviousEveningAndShutsDownAtMidnight) {
    const AtMidnightCase& c = GetParam();
    state.usbMode = LinkMode::Usb;
    setIni("AlarmMessage", "ShutTimeMessage", "1");
    if (c.family == ScheduleFamily::Weekly)
        weekly(4, "00:00:00");  // Thursday's slot
    else
        special(3, "2026-03-12", "00:00:00");
    timer(c.check)->start();
    // The odd start keeps the steps 50 ms off the full second: at 23:58:59.95 the countdown is 61
    // and outside the lead, at 23:59:00.05 it is 60 and inside.
    clock.setWallTime(QDateTime(kToday, QTime(23, 58, 58, 950)));
    clock.advance(1000);
    EXPECT_FALSE(warning());
    clock.advance(100);  // 23:59:00, the lead begins
    ASSERT_TRUE(warningVisible());
    // This reaches 23:59:59.05 with one second left; the next step crosses midnight and ends the
    // countdown.
    clock.advance(59'000);
    EXPECT_FALSE(road.isPending());
    clock.advance(1000);
    EXPECT_TRUE(road.isPending());
    EXPECT_EQ(road.command(), "RS02R9999");
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShutdownAtMidnight,
    ::testing::Values(AtMidnightCase{"Weekly", ScheduleFamily::Weekly, "T_Everyday"},
                      AtMidnightCase{"Special", ScheduleFamily::Special, "SchemaSpecialTime"}),
    [](const auto& info) { return std::string(info.param.name); });

enum class AfterMidnightPlan {
    Weekly,                 // Thursday's weekly slot
    Special,                // a special date on Thursday, which wins over Thursday's weekly slot
    WeeklyAfterASpecialDay  // Thursday's weekly slot; today is a special date
};

struct AfterMidnightCase {
    const char* name;
    AfterMidnightPlan plan;
    QTime slot;  // Thursday 12 March
    int leadMinutes;
};

class ShutdownAfterMidnight : public ScheduleFixture,
                              public ::testing::WithParamInterface<AfterMidnightCase> {};

// A slot shortly after midnight is warned of from the moment its lead begins, the evening before
// when the lead reaches back that far; the countdown follows it across midnight, and the shutdown
// comes at the slot's time on its own day. Wednesday's own slot at the same time of day (passed
// this morning) is not taken for it.
TEST_P(ShutdownAfterMidnight, IsWarnedOfAFullLeadAheadAndShutsDownOnItsDay) {
    const AfterMidnightCase& c = GetParam();
    // For a slot at 00:30, a lead of 60 minutes begins at 23:30 on Wednesday and one of 5 minutes
    // at 00:25 on Thursday, so the same steps cover a warning on either side of midnight.
    const QDateTime slotAt(kToday.addDays(1), c.slot);
    const QDateTime leadBegins = slotAt.addSecs(-60 * c.leadMinutes);
    state.usbMode = LinkMode::Usb;
    setIni("AlarmMessage", "ShutTimeMessage", QString::number(c.leadMinutes));
    weekly(3, c.slot.toString("HH:mm:ss"));
    switch (c.plan) {
        case AfterMidnightPlan::Weekly:
            weekly(4, c.slot.toString("HH:mm:ss"));
            timer("T_Everyday")->start();
            break;
        // For a special slot at 00:30 the weekly one stands at 00:10. With a 60-minute lead,
        // following the weekly slot would open the warning at 23:10 and fail the check made just
        // before 23:30.
        case AfterMidnightPlan::Special:
            // Thursday's weekly slot would come first; the special date wins on its day.
            weekly(4, c.slot.addSecs(-20 * 60).toString("HH:mm:ss"));
            setIni("Schema", "SchemaSpecialShutFlag", "1");
            special(3, "2026-03-12", c.slot.toString("HH:mm:ss"));
            timer("T_Specialday")->start();
            timer("T_Everyday")->start();
            break;
        // Today's special date switches the weekly plan off for today, yet it must not hide
        // Thursday's weekly slot. Its own time, 10:00, has already passed, so it raises no warning
        // itself.
        case AfterMidnightPlan::WeeklyAfterASpecialDay:
            weekly(4, c.slot.toString("HH:mm:ss"));
            setIni("Schema", "SchemaSpecialShutFlag", "1");
            special(1, "2026-03-11", "10:00:00");
            timer("T_Specialday")->start();
            timer("T_Everyday")->start();
            break;
    }
    const ScheduleFamily family =
        c.plan == AfterMidnightPlan::Special ? ScheduleFamily::Special : ScheduleFamily::Weekly;

    // Ticks run from two minutes before the lead up to its last second to show that nothing opens
    // early. The 1100 ms after that end 0.1 seconds into the lead, where the countdown still reads
    // the full 3600 or 300.
    clock.setWallTime(leadBegins.addSecs(-120));
    clock.advance(119'000);
    EXPECT_FALSE(warning());
    clock.advance(1'100);  // the lead has begun
    ASSERT_TRUE(warningVisible());
    ASSERT_TRUE(checks->dueSlot().has_value());
    EXPECT_EQ(checks->dueSlot()->family, family);
    // The comparison includes the date, so Wednesday's slot at the same time of day would fail
    // here.
    EXPECT_EQ(checks->dueSlot()->at, slotAt);
    EXPECT_EQ(checks->countdown(), 60 * c.leadMinutes);
    EXPECT_EQ(warning()->slot().at, slotAt);

    // Stops half a second before the slot. A part of a second counts as a whole one, so the label
    // and the countdown read 1 and nothing is pending; 600 ms later the slot is 0.1 seconds past.
    clock.advance(clock.wallNow().msecsTo(slotAt) - 500);
    EXPECT_FALSE(road.isPending());
    ASSERT_TRUE(warning());
    EXPECT_EQ(warning()->countdownLabel()->text(), "System ShutDown After 1 Seconds");
    EXPECT_EQ(checks->countdown(), 1);
    clock.advance(600);
    EXPECT_TRUE(road.isPending());
    // No restore is set in these plans, hence 9999.
    EXPECT_EQ(road.command(), "RS02R9999");
    EXPECT_EQ(launcher.started.size(), 1);
    EXPECT_EQ(events(), QStringList{ScheduleWarningWindow::kWarningEvent});
}

// 00:59 with 60 minutes is the tight case: its lead begins at 23:59, so only the last minute of
// Wednesday belongs to it.
INSTANTIATE_TEST_SUITE_P(
    Table, ShutdownAfterMidnight,
    ::testing::Values(
        AfterMidnightCase{"Weekly0030Lead60", AfterMidnightPlan::Weekly, QTime(0, 30), 60},
        AfterMidnightCase{"Weekly0059Lead60", AfterMidnightPlan::Weekly, QTime(0, 59), 60},
        AfterMidnightCase{"Weekly0030Lead5", AfterMidnightPlan::Weekly, QTime(0, 30), 5},
        AfterMidnightCase{"Weekly0059Lead5", AfterMidnightPlan::Weekly, QTime(0, 59), 5},
        AfterMidnightCase{"Special0030Lead60", AfterMidnightPlan::Special, QTime(0, 30), 60},
        AfterMidnightCase{"Special0059Lead60", AfterMidnightPlan::Special, QTime(0, 59), 60},
        AfterMidnightCase{"Special0030Lead5", AfterMidnightPlan::Special, QTime(0, 30), 5},
        AfterMidnightCase{"Special0059Lead5", AfterMidnightPlan::Special, QTime(0, 59), 5},
        AfterMidnightCase{"WeeklyAfterASpecialDay0030Lead60",
                          AfterMidnightPlan::WeeklyAfterASpecialDay, QTime(0, 30), 60}),
    [](const auto& info) { return std::string(info.param.name); });

// Slots of other days are not warned of: Wednesday's own slots at 00:30 (passed this morning),
// Thursday's weekly slot that a special date on Thursday (later that day) wins over, Friday's.
TEST_F(ScheduleFixture, NothingIsWarnedOfForAnotherDaysSlot) {
    state.usbMode = LinkMode::Usb;
    setIni("AlarmMessage", "ShutTimeMessage", "60");
    setIni("Schema", "SchemaSpecialShutFlag", "1");
    // Taken for the coming night, this slot would open its lead at 23:30, inside the stretch the
    // clock runs through.
    weekly(3, "00:30:00");
    special(1, "2026-03-11", "00:30:00");
    weekly(4, "00:30:00");
    // Its own lead begins at 04:00, after the run has ended at 00:40, so it silences Thursday's
    // weekly slot without raising a warning.
    special(2, "2026-03-12", "05:00:00");
    weekly(5, "00:30:00");
    // Both Friday slots also lie shortly after midnight, so a check that looked at the time alone
    // would warn of them.
    special(3, "2026-03-13", "00:20:00");
    timer("T_Specialday")->start();
    timer("T_Everyday")->start();
    clock.setWallTime(QDateTime(kToday, QTime(23, 20)));
    clock.advance(80 * 60'000);  // to Thursday 00:40
    EXPECT_FALSE(warning());
    EXPECT_TRUE(launcher.started.isEmpty());
    EXPECT_TRUE(events().isEmpty());
}

// A warning of today's last slot that ended without a power-off does not keep the next day's slot
// shortly after midnight from being warned of a full lead ahead.
TEST_F(ScheduleFixture, AnEndedWarningTodayLeavesTheSlotAfterMidnightItsLead) {
    state.usbMode = LinkMode::Usb;
    setIni("AlarmMessage", "ShutTimeMessage", "60");
    weekly(3, "22:00:00");
    weekly(4, "00:30:00");
    timer("T_Everyday")->start();
    clock.setWallTime(QDateTime(kToday, QTime(20, 58)));
    // From 20:58 this reaches 22:00:01, past both the opening of the warning at 21:00 and the end
    // of its countdown at 22:00.
    clock.advance(62 * 60'000 + 1'000);
    ASSERT_TRUE(road.isPending());
    road.cancelForLinkChange();  // the power-off did not follow
    // One second before 23:30, when the lead of Thursday's 00:30 begins. If the ended slot still
    // held the check, the warning expected 1100 ms later would not come.
    clock.advance(clock.wallNow().msecsTo(QDateTime(kToday, QTime(23, 29, 59))));
    EXPECT_FALSE(warning());
    clock.advance(1'100);
    ASSERT_TRUE(warningVisible());
    EXPECT_EQ(warning()->slot().at, QDateTime(kToday.addDays(1), QTime(0, 30)));
    EXPECT_EQ(events().count(ScheduleWarningWindow::kWarningEvent), 2);
}

// A slot whose countdown has ended must not warn again on the same day, though it stays in the
// plan, and must not silence the next day's slot either.
TEST_F(ScheduleFixture, AfterAnEndWithoutPowerOffTheNextDayWarnsAgain) {
    setIni("AlarmMessage", "ShutTimeMessage", "1");
    weekly(3, at(10));
    weekly(4, "12:10:00");  // Thursday
    timer("T_Everyday")->start();
    clock.advance(11'000);
    ASSERT_TRUE(road.isPending());
    road.cancelForLinkChange();  // the power-off did not follow
    // For a minute the ticks see Wednesday's slot in the past, and no second warning may open.
    clock.advance(60'000);
    EXPECT_FALSE(warning());

    // The next morning (the computer was suspended): Thursday's lead begins at 12:09:00.
    clock.setWallTime(QDateTime(kToday.addDays(1), QTime(12, 0, 0)));
    // Stops at 12:08:59.9, still 61 seconds ahead in whole seconds; 200 ms more reach 12:09:00.1,
    // where 60 are left and the lead has begun.
    clock.advance(9 * 60'000 - 100);
    EXPECT_FALSE(warning());
    clock.advance(200);
    EXPECT_TRUE(warningVisible());
    EXPECT_EQ(events().count(ScheduleWarningWindow::kWarningEvent), 2);
}

}  // namespace
}  // namespace lumora::test
