/*
 * Runs single script lines against a simulated UPS and checks what they do to it. Each accepted
 * line gets its own clock and UpsModel and a predicate that looks at the model afterwards, while
 * the refused lines run one after another on a single model that must come out unchanged. The last
 * test plays a power cut by mixing script lines with steps of the VirtualClock and reads the
 * outcome from the status line the model answers with.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ScriptCommand.h"
#include "UpsModel.h"
#include "VirtualClock.h"

namespace lumora::sim {
namespace {

struct ScriptCase {
    const char* line;
    // Looks at the model after the line has run, so a case can ask for the state or for the
    // faults, whichever its line sets.
    std::function<bool(const UpsModel&)> holds;
};

// GoogleTest finds this function through the type of its argument, so it has to stay in the
// namespace of ScriptCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const ScriptCase& c, std::ostream* os) {
    *os << '"' << c.line << '"';
}

class ScriptLines : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptLines, ChangeTheUps) {
    VirtualClock clock;
    UpsModel ups(clock);
    const ScriptStep step = runScriptLine(ups, QString::fromUtf8(GetParam().line));
    EXPECT_TRUE(step.ok) << step.error.toStdString();
    EXPECT_TRUE(GetParam().holds(ups)) << GetParam().line;
}

// Blanks around a line do not matter, and a comment or an empty line counts as accepted. The reply
// lines use escapes for a blank, a zero byte and a carriage return, which a line of plain text
// could not carry otherwise.
INSTANTIATE_TEST_SUITE_P(
    Accepted, ScriptLines,
    ::testing::Values(
        ScriptCase{"utility fail", [](const UpsModel& u) { return u.state().utilityFail; }},
        ScriptCase{"  battery low  ", [](const UpsModel& u) { return u.state().batteryLow; }},
        ScriptCase{"boost on", [](const UpsModel& u) { return u.state().regulating; }},
        ScriptCase{"bypass on", [](const UpsModel& u) { return !u.state().regulating; }},
        ScriptCase{"fault on", [](const UpsModel& u) { return u.state().upsFault; }},
        ScriptCase{"standby on", [](const UpsModel& u) { return u.state().standby; }},
        ScriptCase{"selftest on", [](const UpsModel& u) { return u.state().selfTest; }},
        ScriptCase{"shutdown on", [](const UpsModel& u) { return u.state().shutdownActive; }},
        ScriptCase{"beeper on", [](const UpsModel& u) { return u.state().beeper; }},
        ScriptCase{"sensor off", [](const UpsModel& u) { return !u.state().sensorPresent; }},
        ScriptCase{"kind 2", [](const UpsModel& u) { return u.state().deviceKind == 2; }},
        ScriptCase{"answer off", [](const UpsModel& u) { return !u.faults().answering; }},
        ScriptCase{"cr off", [](const UpsModel& u) { return !u.faults().carriageReturn; }},
        ScriptCase{"garbage 3", [](const UpsModel& u) { return u.faults().garbageReplies == 3; }},
        ScriptCase{"truncate 2",
                   [](const UpsModel& u) { return u.faults().truncatedReplies == 2; }},
        ScriptCase{"delay 1500", [](const UpsModel& u) { return u.faults().delayMs == 1500; }},
        ScriptCase{"set input 198.5",
                   [](const UpsModel& u) { return u.state().inputVoltage == 198.5; }},
        ScriptCase{"set load 77", [](const UpsModel& u) { return u.state().loadPercent == 77; }},
        ScriptCase{"set rated-battery 48",
                   [](const UpsModel& u) { return u.state().ratedBatteryVoltage == 48; }},
        ScriptCase{"set model KV 2000",
                   [](const UpsModel& u) { return u.state().model == "KV 2000"; }},
        ScriptCase{"statusline (230.0\\s\\x00\\r",
                   [](const UpsModel& u) {
                       // The length is given because the literal holds a zero byte, at which a
                       // plain C string would end: six characters, the blank, the zero byte and
                       // the carriage return make 9.
                       return u.faults().rawStatusReply == QByteArray("(230.0 \0\r", 9);
                   }},
        ScriptCase{"identityline NAK\\r",
                   [](const UpsModel& u) { return u.faults().rawIdentityReply == "NAK\r"; }},
        ScriptCase{"ratingline #230.0",
                   [](const UpsModel& u) { return u.faults().rawRatingReply == "#230.0"; }},
        ScriptCase{"# a comment", [](const UpsModel& u) { return !u.state().utilityFail; }},
        ScriptCase{"", [](const UpsModel&) { return true; }}));

TEST(ScriptLinesRefused, LeaveTheUpsAsItWas) {
    VirtualClock clock;
    UpsModel ups(clock);
    // A missing, unknown or surplus word, a number out of range or no number at all, a tab inside
    // a name and a broken hex escape.
    for (const char* line :
         {"utility", "utility down", "kind 3", "garbage -1", "garbage x", "delay 99999999",
          "set input", "set input abc", "set input -5", "set input nan", "set speed 3",
          "set maker A\tB", "identityline \\xZZ", "jump", "quit now"}) {
        const ScriptStep step = runScriptLine(ups, QString::fromUtf8(line));
        EXPECT_FALSE(step.ok) << line;
        EXPECT_FALSE(step.error.isEmpty()) << line;
    }
    // One look after the loop is enough, since the lines share the model and a change by an
    // earlier one would still be there.
    EXPECT_FALSE(ups.state().utilityFail);
    EXPECT_EQ(ups.state().inputVoltage, 230.0);
    EXPECT_EQ(ups.state().maker, "LUMORA POWER");
    EXPECT_EQ(ups.faults().garbageReplies, 0);
    EXPECT_FALSE(ups.faults().rawIdentityReply);
}

TEST(ScriptLinesFlow, WaitAndQuitAreReported) {
    VirtualClock clock;
    UpsModel ups(clock);
    EXPECT_EQ(runScriptLine(ups, u"wait 250").waitMs, 250);
    EXPECT_TRUE(runScriptLine(ups, u"quit").quit);
}

// The status line the monitor reads, as the demo plays an outage: the input, the battery voltage
// and the status bits.
TEST(ScriptLinesFlow, AnOutageLooksLikeOne) {
    VirtualClock clock;
    UpsModel ups(clock);
    const auto status = [&] {
        // Columns of the status line: the input voltage at 1, the battery voltage at 28, and at 38
        // the first two status digits, utility fail and battery low.
        const QByteArray line = ups.answer({CommandKind::Status}, Link::Serial).value_or("");
        return line.mid(1, 5) + '|' + line.mid(28, 4) + '|' + line.mid(38, 2);
    };
    EXPECT_EQ(status(), "230.0|27.4|00");
    ASSERT_TRUE(runScriptLine(ups, u"utility fail").ok);
    // The battery still has its voltage, as the clock has not moved yet.
    EXPECT_EQ(status(), "000.0|27.4|10");
    clock.advance(10 * 60'000);  // ten minutes on battery: 0.15 V a minute for each 12 V block
    // Two blocks lose 0.3 V a minute: 27.4 - 3.0 = 24.4.
    EXPECT_EQ(status(), "000.0|24.4|10");
    ASSERT_TRUE(runScriptLine(ups, u"battery low").ok);
    EXPECT_EQ(status(), "000.0|21.8|11");  // the monitor shows 22.5 %
    clock.advance(60 * 60'000);            // runs on down to empty, not below
    // An hour at that rate would take 18 V; the model stops at 20.0 V, which is 10 V a block.
    EXPECT_EQ(status(), "000.0|20.0|11");
    ASSERT_TRUE(runScriptLine(ups, u"utility ok").ok);
    ASSERT_TRUE(runScriptLine(ups, u"battery ok").ok);
    // The two lines clear the bits and bring the input back, but the battery keeps the voltage it
    // had run down to.
    EXPECT_EQ(status(), "230.0|20.0|00");
    clock.advance(10 * 60'000);  // back on the utility the battery charges
    EXPECT_EQ(status(), "230.0|21.0|00");
    clock.advance(120 * 60'000);
    // Charging gained 1.0 V in ten minutes. Two hours at that pace would go past 27.4 V, where it
    // ends.
    EXPECT_EQ(status(), "230.0|27.4|00");
}

}  // namespace
}  // namespace lumora::sim
