// The serial status evaluation through the chain: what a status reply does to the live panels,
// the alarm calls, the records and day counts, Timer2, the sampler and the schedule checks.

#include <QAction>
#include <QToolButton>

#include "LiveStatusPanel.h"
#include "MainForm.h"
#include "Meter.h"
#include "SerialFixture.h"

namespace lumora::test {
namespace {

// Only the bits change; the measured values stay at the StatusFields defaults, so a test that
// switches between these replies varies the flags and nothing else.
StatusFields bits(const char* b) {
    StatusFields f;
    f.bits = b;
    return f;
}

// Eight flag characters, read from the left: the first is 1 while the utility has failed, the
// second while the battery is low. The 1 in fifth place marks the off-line type and is the same in
// all four, so only the first two places differ.
constexpr const char* kNormal = "00001000";
constexpr const char* kUtilityFailed = "10001000";
constexpr const char* kBatteryLow = "01001000";
constexpr const char* kBoth = "11001000";

// 27.0 V on a 24 V battery (two blocks): (27 - 20) / 8.
constexpr const char* kLevel = "87.5%";

// One poll with the default reply fills every panel, then a second with other bits must move the
// pictures both ways. Captions and meters are checked apart because they round differently: an
// input of 230.4 reads "230V" while its bar stands at 230.4.
TEST_F(SerialFixture, AStatusReplyFillsThePanelsInTheSerialForms) {
    IdentificationFields id;
    // Must be set before connectAndPoll(), since the probe is queried once, during the
    // identification. The harness default answers "NA", which would hide the temperature panel.
    id.probe = "25\r25\r25\r";  // a temperature sensor
    answerIdentification(id.read());
    connectAndPoll();
    EXPECT_EQ(label("InputLabel"), "230V");
    EXPECT_EQ(label("OutputLabel"), "220V");
    EXPECT_EQ(label("LoadLabel"), "45%");
    EXPECT_EQ(label("BatteryLabel"), kLevel);
    EXPECT_EQ(label("FrequencyLabel"), "50.0HZ");
    // 25.0 C x 9 / 5 + 32 = 77.0 F.
    EXPECT_EQ(label("TemperatureLabel"), "77.0 F (25.0 C)");
    EXPECT_EQ(label("LblVoltage"), "220 V");
    EXPECT_EQ(label("LblCurrent"), "12 Amp");
    EXPECT_EQ(label("LblBattery"), "24 V");
    EXPECT_EQ(label("LblFashion"), "OFF  LINE");
    EXPECT_TRUE(shown("PicOffLine"));
    EXPECT_FALSE(shown("PicOnLine"));
    EXPECT_TRUE(shown("PicBypass"));
    EXPECT_FALSE(shown("PicBoostBuck"));
    EXPECT_TRUE(shown("PicUpsOk"));
    EXPECT_TRUE(shown("PicAcNormal"));
    EXPECT_TRUE(shown("PicBatteryOk"));

    LiveStatusPanel& p = *form().panel();
    EXPECT_EQ(p.input.bar->minimum(), 160);  // a 220 V UPS: the high scale
    EXPECT_EQ(label("Label10"), "160");
    EXPECT_DOUBLE_EQ(p.input.bar->value(), 230.4);
    EXPECT_DOUBLE_EQ(p.output.bar->value(), 220);
    EXPECT_DOUBLE_EQ(p.load.bar->value(), 45);
    EXPECT_DOUBLE_EQ(p.battery.bar->value(), 87.5);
    EXPECT_DOUBLE_EQ(p.frequency.bar->value(), 50);
    EXPECT_DOUBLE_EQ(p.temperature.bar->value(), 25);
    EXPECT_TRUE(form().image("selftest")->isEnabled());

    // Read by place: the third character swaps PicBypass for PicBoostBuck, the fourth swaps
    // PicUpsOk for PicUpsBad, and the fifth, now 0, turns the type to on-line.
    StatusFields online = bits("00110000");  // regulating, UPS fault, on-line type
    answerStatus(online);
    // connectAndPoll() stops exactly at a status read, so one interval of 4 s ends at the next
    // read and the new reply has just been evaluated.
    polls(1);
    EXPECT_EQ(label("LblFashion"), "ON   LINE");
    EXPECT_TRUE(shown("PicOnLine"));
    EXPECT_TRUE(shown("PicNormalMode"));
    EXPECT_TRUE(shown("PicBoostBuck"));
    EXPECT_FALSE(shown("PicBypass"));
    EXPECT_TRUE(shown("PicUpsBad"));
    EXPECT_FALSE(shown("PicUpsOk"));
}

// One raw reply and the captions expected after it. For a rejected reply these are the captions of
// the reply before, which shows that no part of it was taken over.
struct CutCase {
    const char* name;
    QByteArray reply;
    // True when the reply is accepted and BadReplyCount stays 0, false when it must count as
    // exactly one bad reply. A reply with an unreadable field can still be whole.
    bool whole;
    const char* input;
    const char* output;
    const char* load;
    const char* frequency;
    const char* fashion;
};

// Each case gets its own harness, so that the bad-reply count and the captions of one case cannot
// leak into the next. Every value in `other` differs from the default, which makes a partly
// applied reply visible.
TEST(SerialStatusCut, ShortLongAndGarbledRepliesThroughTheReader) {
    StatusFields other;
    other.input = "231.0";
    other.output = "210.0";
    other.load = "060";
    other.frequency = "60.0";
    other.bits = "00000000";
    // An accepted reply with one unreadable field: the load caption keeps its 45% while the output
    // still moves from 220V to 215V.
    StatusFields blankLoad;
    blankLoad.load = "   ";
    blankLoad.output = "215.0";
    // Before each case: 230V, 220V, 45%, 50.0HZ, "OFF  LINE".
    const CutCase cases[] = {
        {"well formed", other.reply(), true, "231V", "210V", "60%", "60.0HZ", "ON   LINE"},
        {"line feed and part of a reply behind it", other.reply() + "\n(999.9 999.9 11111111", true,
         "231V", "210V", "60%", "60.0HZ", "ON   LINE"},
        {"one blank in front", " " + other.reply(), true, "231V", "210V", "60%", "60.0HZ",
         "ON   LINE"},
        {"cut after the input voltage", "(231.0\r", false, "230V", "220V", "45%", "50.0HZ",
         "OFF  LINE"},
        {"a blank load", blankLoad.reply(), true, "230V", "215V", "45%", "50.0HZ", "OFF  LINE"},
        {"a star in front", "*" + other.reply().mid(1), false, "230V", "220V", "45%", "50.0HZ",
         "OFF  LINE"},
        {"not a status reply", "NAK\r", false, "230V", "220V", "45%", "50.0HZ", "OFF  LINE"},
        {"binary noise", QByteArray("(\xff\x00\x80\r", 5), false, "230V", "220V", "45%", "50.0HZ",
         "OFF  LINE"},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        SerialHarness h;
        h.connectAndPoll();
        h.answerStatus(c.reply);
        h.polls(1);
        EXPECT_EQ(h.s().BadReplyCount, c.whole ? 0 : 1);
        EXPECT_EQ(h.label("InputLabel"), c.input);
        EXPECT_EQ(h.label("OutputLabel"), c.output);
        EXPECT_EQ(h.label("LoadLabel"), c.load);
        EXPECT_EQ(h.label("FrequencyLabel"), c.frequency);
        EXPECT_EQ(h.label("LblFashion"), c.fashion);
        // One bad reply is below the three in a row that lose the link, so the unit stays
        // connected in the rejected cases too.
        EXPECT_TRUE(h.shown("PicConnect"));
    }
}

// The same steps run for both probe answers: a line without a temperature, an outage in that
// state, then a line with a temperature. Only the last step may differ between the two units.
TEST(SerialNoTemperature, AUnitThatSendsNoTemperatureIsMonitoredAndShownAsWithoutASensor) {
    // "--.-" where the temperature stands, from a unit whose probe says it has a sensor and from
    // one whose probe says it has none.
    for (const char* probe : {"25\r25\r25\r", "NA\rNA\rNA\r"}) {
        SCOPED_TRACE(probe);
        SerialHarness h;
        h.setIni("AlarmMessage", "CutACTimeMessage", "5");
        h.setIni("DataRecord", "HistoryZiLiao", "1");
        h.setIni("DataRecord", "HistoryTimerDelay", "60");
        IdentificationFields id;
        id.probe = probe;
        h.answerIdentification(id.read());
        StatusFields line;
        line.temperature = "--.-";
        h.answerStatus(line);
        h.connectAndPoll();
        EXPECT_EQ(h.label("InputLabel"), "230V");
        EXPECT_TRUE(h.form().panel()->temperature.frame->isHidden());
        EXPECT_FALSE(h.form().panel()->naPicture->isHidden());
        // HistoryTimerDelay is 60 s, so exactly one sampler row is due. It starts with an empty
        // event text, hence the leading bar, and has "N/A" for the temperature.
        h.clock.advance(60'000);
        EXPECT_EQ(h.historyRows().value(0),
                  QStringLiteral("|230V|220V|45%|%1|N/A|50.0HZ").arg(kLevel));

        // Its outage is seen, counted and alarmed.
        line.input = "000.0";
        line.bits = kUtilityFailed;
        h.answerStatus(line);
        // Three polls cover 12 s. The first failed line is read after 4 s and the 5 s delay then
        // ends at 9 s, so the alarm has opened by the end.
        h.polls(3);
        EXPECT_TRUE(h.shown("PicAcFail"));
        EXPECT_EQ(h.todaysCounts(), "1|0|0");
        EXPECT_EQ(h.alarms.count("openAcFailAlarm"), 1);
        EXPECT_EQ(h.label("InputLabel"), "0V");

        // A temperature again: shown when the probe found a sensor.
        const bool sensor = QByteArray(probe).startsWith("25");
        h.answerStatus(StatusFields());
        h.polls(1);
        EXPECT_EQ(h.form().panel()->temperature.frame->isHidden(), !sensor);
        EXPECT_EQ(h.form().panel()->naPicture->isHidden(), sensor);
        if (sensor) {
            EXPECT_EQ(h.label("TemperatureLabel"), "77.0 F (25.0 C)");
        }
    }
}

// With no rated battery voltage to go by, the number of blocks has to come from the measured
// voltage. The level must then still follow that voltage down once the utility fails.
TEST_F(SerialFixture, AUnitWithoutARatingShowsTheLevelOfTheBlocksItsBatteryReads) {
    // Units that answer the identification with a NAK are monitored from their status lines; a
    // full battery for ever would hide a discharged one.
    setIni("DataRecord", "HistoryZiLiao", "1");
    setIni("DataRecord", "HistoryTimerDelay", "60");
    answerIdentification("NAK\rNAK\rNAK\rNAK\rNAK\r");
    StatusFields line;
    line.battery = "27.2";  // two blocks on mains: (27.2 - 20) / 8
    answerStatus(line);
    connectAndPoll();
    // A rejected identification reaches its first status read at another time than an accepted
    // one, so the test waits for the caption instead of counting polls. The wait ends at once if
    // the caption is already there.
    ASSERT_TRUE(runUntil([&] { return label("InputLabel") == "230V"; }));
    EXPECT_EQ(label("LblBattery"), "Unknown");
    EXPECT_EQ(label("BatteryLabel"), "90.0%");

    // Still two blocks: (21.0 - 20) / 8 = 12.5%.
    line.battery = "21.0";
    line.bits = kUtilityFailed;
    answerStatus(line);
    ASSERT_TRUE(runUntil([&] { return shown("PicAcFail"); }));
    EXPECT_EQ(label("BatteryLabel"), "12.5%");
    EXPECT_DOUBLE_EQ(form().panel()->battery.bar->value(), 12.5);
    // A stretch of 60 s holds one tick of the 60 s sampler, so the last row was written after the
    // outage line had been evaluated.
    clock.advance(60'000);
    EXPECT_TRUE(historyRows().last().contains("|12.5%|")) << historyRows().last().toStdString();
}

TEST_F(SerialFixture, NoCutOfAWholeLineRaisesAnAlarmOrACount) {
    // Every cut of a mains line and of an on-battery line, each closed by its carriage return,
    // between whole mains lines (so the bad replies never make three in a row).
    connectAndPoll();
    for (const char* b : {kNormal, kUtilityFailed, kBoth, kBatteryLow}) {
        const QByteArray whole = bits(b).reply();
        // The size includes the carriage return. A cut at size() - 1 would only put that return
        // back and give the whole line, so the longest cut tested is one shorter and lacks the
        // last flag character.
        for (qsizetype length = 1; length < whole.size() - 1; ++length) {
            SCOPED_TRACE(testing::Message() << b << " cut to " << length);
            answerStatus(whole.left(length) + "\r");
            polls(1);
            // Exactly one, because the whole line at the end of the previous round has reset the
            // count.
            EXPECT_EQ(s().BadReplyCount, 1);
            answerStatus(bits(kNormal));
            polls(1);
            // A hard stop: if the count were not reset here, the next two cuts would lose the link
            // and later rounds would test something else.
            ASSERT_EQ(s().BadReplyCount, 0);
        }
    }
    // Long enough for an alarm delay started by one of the cuts to run out and show itself in the
    // checks below.
    clock.advance(60'000);
    // The filter matches part of a name, so it catches openAcFailAlarm as well as
    // openAcRecoveredNotice.
    EXPECT_EQ(alarms.calls.filter("open").size(), 0) << alarms.calls.join(", ").toStdString();
    EXPECT_EQ(alarms.count("showBatteryLowAlarm"), 0);
    EXPECT_EQ(events(), QStringList{});
    // A day without counts reads as an empty string, not as "0|0|0".
    EXPECT_EQ(todaysCounts(), "");
    EXPECT_TRUE(shown("PicAcNormal"));
    EXPECT_TRUE(shown("PicBatteryOk"));
}

// The loop sends five bad replies in all, more than the three that lose a link, but a good one
// always comes between them. Timer1 runs the polling and Timer4 the wait before the link loss is
// carried out, so just one of them is on at each check.
TEST_F(SerialFixture, BadRepliesMakeALinkLossOnlyInARow) {
    connectAndPoll();
    // Glitches between whole replies never add up.
    for (int i = 0; i < 5; ++i) {
        answerStatus("garbage\r");
        polls(1);
        answerStatus(bits(kNormal));
        polls(3);
    }
    EXPECT_TRUE(on("Timer1"));
    EXPECT_FALSE(on("Timer4"));
    // Three in a row do.
    answerStatus("garbage\r");
    polls(3);
    EXPECT_FALSE(on("Timer1"));
    EXPECT_TRUE(on("Timer4"));
}

TEST_F(SerialFixture, AnOutageSentWithoutCarriageReturnsIsALinkLossNotAFrozenLink) {
    connectAndPoll();
    // Only the final carriage return is removed, so every flag of the outage arrives but the line
    // never becomes whole.
    answerStatus(bits(kUtilityFailed).reply().chopped(1));
    // An unfinished line is judged when the next query is due, not at its own read. The first
    // query goes out after 3 s and three unfinished lines take 4 s each, so the loss comes after
    // about 15 s, within the 20 s allowed.
    ASSERT_TRUE(runUntil([&] { return on("Timer4"); }, 20'000));
    // The third bad reply resets the count as it starts the link loss.
    EXPECT_EQ(s().BadReplyCount, 0);
    EXPECT_FALSE(on("Timer1"));
    EXPECT_EQ(todaysCounts(), "");
    EXPECT_EQ(alarms.count("openAcFailAlarm"), 0);
    clock.advance(SerialLink::kLinkLossDelayMs);
    EXPECT_EQ(events(), QStringList{"UPS is disconnect"});
}

// The harness has already shown the default 25 degrees when the tested reply arrives. That is why
// "-5.0" expects 25: the bar stays where it was. "120." expects 70 instead, while 85 and 99 are
// shown as they are.
TEST(SerialTemperatureMeter, ReadingsAboveSeventyAndOutsideTheRange) {
    struct Case {
        const char* field;
        double meter;
    };
    const Case cases[] = {{"85.0", 85}, {"99.0", 99}, {"120.", 70}, {"-5.0", 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        SerialHarness h;
        IdentificationFields id;
        id.probe = "25\r25\r25\r";
        h.answerIdentification(id.read());
        h.connectAndPoll();
        StatusFields f;
        f.temperature = c.field;
        h.answerStatus(f);
        h.polls(1);
        EXPECT_DOUBLE_EQ(h.form().panel()->temperature.bar->value(), c.meter);
    }
}

// Follows one outage from the first failed reply through the delay, the alarm and the recovery,
// and then starts a second one to show that the latches have been released.
TEST_F(SerialFixture, AnOutageIsCountedOnceAndItsAlarmOpensAfterTheDelay) {
    setIni("AlarmMessage", "CutACTimeMessage", "5");
    connectAndPoll();
    answerStatus(bits(kUtilityFailed));
    polls(1);
    // The clock stands at the read that reported the failure, the moment from which the alarm
    // delay is measured.
    const qint64 failedAt = clock.now();
    EXPECT_TRUE(shown("PicAcFail"));
    EXPECT_TRUE(shown("PicBatteryMode"));
    EXPECT_FALSE(shown("PicAcNormal"));
    EXPECT_FALSE(shown("PicBypass"));
    EXPECT_FALSE(form().image("selftest")->isEnabled());
    EXPECT_FALSE(form().action("MnuSelfTest")->isEnabled());
    EXPECT_DOUBLE_EQ(form().panel()->input.bar->value(), 160);  // the low end while on battery
    EXPECT_EQ(timer("Timer2")->interval(), 5000);
    EXPECT_TRUE(s().AcFailAlarmArmed);
    EXPECT_TRUE(s().AcFailAlarmRaised);

    // Nine more replies repeat the failure over 36 s. They must neither count the outage again nor
    // restart Timer2: at one reply every 4 s, a 5 s delay restarted by each of them would never
    // run out.
    polls(9);
    EXPECT_EQ(todaysCounts(), "1|0|0");
    EXPECT_EQ(alarms.count("openAcFailAlarm"), 1);
    EXPECT_EQ(alarms.timeOf("openAcFailAlarm"), failedAt + 5000);
    EXPECT_EQ(alarms.timeOf("closeAcRecovered"), failedAt + 5000);
    // The delay runs once per outage; left on, Timer2 would fire again 5 s later.
    EXPECT_FALSE(on("Timer2"));

    answerStatus(bits(kNormal));
    polls(1);
    EXPECT_FALSE(alarms.acFailLoaded);
    EXPECT_EQ(alarms.count("openAcRecoveredNotice"), 1);
    EXPECT_FALSE(s().AcFailAlarmArmed);
    EXPECT_FALSE(s().AcFailAlarmRaised);
    EXPECT_TRUE(form().image("selftest")->isEnabled());
    EXPECT_TRUE(shown("PicAcNormal"));
    // Later normal replies find both latches cleared, so the notice is not repeated.
    polls(3);
    EXPECT_EQ(alarms.count("openAcRecoveredNotice"), 1);
    EXPECT_EQ(todaysCounts(), "1|0|0");
    // Events and history rows of the outage belong to the alarm windows, not to the evaluation.
    EXPECT_EQ(events(), QStringList{});

    // With the latches cleared by the recovery, the next failure is a new outage and raises the
    // first of the three day counts to 2.
    answerStatus(bits(kUtilityFailed));
    polls(1);
    EXPECT_EQ(todaysCounts(), "2|0|0");
}

TEST_F(SerialFixture, AUtilityBackBeforeTheDelayOpensNoAlarmButANotice) {
    setIni("AlarmMessage", "CutACTimeMessage", "10");
    connectAndPoll();
    answerStatus(bits(kUtilityFailed));
    polls(1);
    answerStatus(bits(kNormal));
    // The utility is back 4 s into the 10 s delay. Five polls run 20 s, well past the time at
    // which the alarm would have opened, so a delay that was not stopped would be noticed.
    polls(5);
    EXPECT_EQ(alarms.count("openAcFailAlarm"), 0);
    EXPECT_EQ(alarms.count("openAcRecoveredNotice"), 1);
    EXPECT_FALSE(on("Timer2"));
}

// A missing, empty or zero delay is the first-run 5 s: the outage still gets its alarm.
TEST_F(SerialFixture, WithoutADelaySettingTheAlarmOpensAfterTheFirstRunDelay) {
    for (const char* delay : {"0", ""}) {
        SCOPED_TRACE(delay);
        SerialHarness h;
        h.setIni("AlarmMessage", "CutACTimeMessage", delay);
        h.connectAndPoll();
        h.answerStatus(bits(kUtilityFailed));
        ASSERT_TRUE(h.runUntil([&] { return h.s().AcFailAlarmArmed; }));
        const qint64 armedAt = h.clock.now();
        ASSERT_TRUE(h.runUntil([&] { return h.alarms.count("openAcFailAlarm") == 1; }));
        // runUntil() looks at the state every 100 ms, so each of the two moments may be seen up to
        // one step late.
        EXPECT_NEAR(double(h.clock.now() - armedAt), 5000, 100);
        EXPECT_EQ(h.todaysCounts(), "1|0|0");
    }
}

TEST_F(SerialFixture, ALowBatteryEpisodeIsRaisedOnceAndItsEndRecordedOnce) {
    connectAndPoll();
    answerStatus(bits(kBatteryLow));
    // Ten replies carry the same flag, yet window, event, history row and count must each appear
    // once: the change of the bit is acted on, not its level.
    polls(10);
    EXPECT_TRUE(shown("PicBatteryLow"));
    EXPECT_FALSE(shown("PicBatteryOk"));
    EXPECT_EQ(alarms.count("showBatteryLowAlarm"), 1);
    EXPECT_EQ(events(), QStringList{"Battery Low"});
    // The default probe reports no sensor, so the temperature column holds "N/A" although the
    // status line carries a value.
    const QString values = QStringLiteral("230V|220V|45%|%1|N/A|50.0HZ").arg(kLevel);
    EXPECT_EQ(historyRows(), QStringList{"Battery Low|" + values});
    EXPECT_EQ(todaysCounts(), "0|1|0");

    answerStatus(bits(kNormal));
    polls(5);
    EXPECT_EQ(alarms.count("closeBatteryLowAlarm"), 1);
    EXPECT_TRUE(shown("PicBatteryOk"));
    EXPECT_EQ(events(), (QStringList{"Battery Low", "Battery Low Recovered"}));
    EXPECT_EQ(historyRows(),
              (QStringList{"Battery Low|" + values, "Battery Low Recovered|" + values}));
    // The end of the episode is recorded as an event but not counted; the second number counts
    // only the starts.
    EXPECT_EQ(todaysCounts(), "0|1|0");

    // A battery bit that is neither 0 nor 1 changes nothing.
    answerStatus(bits("02001000"));
    polls(2);
    EXPECT_EQ(events().size(), 2);
    EXPECT_TRUE(shown("PicBatteryOk"));
}

// Both alarms share the AcFailAlarmArmed latch: the battery-low window sets it on loading and
// clears it on closing. The battery bit therefore has to be handled before the outage delay within
// one reply, or the delay would be decided on an outdated latch.
TEST_F(SerialFixture, ABatteryBackToNormalDuringAnOutageArmsANewDelayInTheSameReply) {
    setIni("AlarmMessage", "CutACTimeMessage", "30");
    connectAndPoll();
    answerStatus(bits(kBoth));
    polls(1);
    // The battery-low window's load has armed the latch: no delay for this outage.
    EXPECT_EQ(todaysCounts(), "1|1|0");
    EXPECT_FALSE(s().AcFailAlarmRaised);
    EXPECT_EQ(timer("Timer2")->interval(), 0);  // switched on, but never given an interval

    answerStatus(bits(kUtilityFailed));
    // The utility bit has not changed, but the battery bit falls to 0 and closes the window. The
    // latch is then clear, so the same reply starts the 30 s delay. The outage keeps its count of
    // 1.
    polls(1);
    const qint64 armedAt = clock.now();
    EXPECT_EQ(alarms.count("closeBatteryLowAlarm"), 1);
    EXPECT_TRUE(s().AcFailAlarmRaised);
    EXPECT_TRUE(on("Timer2"));
    clock.advance(30'000);
    EXPECT_EQ(alarms.timeOf("openAcFailAlarm"), armedAt + 30'000);
    EXPECT_EQ(todaysCounts(), "1|1|0");
}

// A UPS that stops answering during an outage does not end the outage's alarm: its countdown
// goes on, and the recovery after the link is back still gets its notice.
TEST_F(SerialFixture, AnOutageAcrossALinkLossIsNotCountedAgainAndKeepsItsAlarm) {
    setIni("AlarmMessage", "CutACTimeMessage", "5");
    connectAndPoll();
    answerStatus(bits(kUtilityFailed));
    polls(3);
    ASSERT_TRUE(alarms.acFailLoaded);

    answerStatus(QByteArray());
    // Three empty reads in a row lose the link, and the delay after them carries the loss out.
    // Neither step may touch the alarm window or the two latches.
    polls(3);
    clock.advance(SerialLink::kLinkLossDelayMs);
    EXPECT_TRUE(alarms.acFailLoaded);
    EXPECT_TRUE(s().AcFailAlarmRaised);
    EXPECT_TRUE(s().AcFailAlarmArmed);

    answerStatus(bits(kUtilityFailed));
    // The link loss has emptied the captions, so the first text in this one marks the first status
    // line after the reconnect.
    ASSERT_TRUE(runUntil([&] { return !label("InputLabel").isEmpty(); }));  // the first reply
    // Twice the 5 s delay, so a countdown wrongly started by the reconnect would have opened a
    // second alarm by now.
    clock.advance(10000);
    EXPECT_EQ(alarms.count("openAcFailAlarm"), 1);  // the same alarm, not a new one
    EXPECT_EQ(todaysCounts(), "1|0|0");

    answerStatus(bits(kNormal));
    polls(1);
    EXPECT_FALSE(alarms.acFailLoaded);
    EXPECT_EQ(alarms.count("openAcRecoveredNotice"), 1);
}

// First the choice made at start-up for each pair of flags, then changes while the link is
// running. The flags are read again as replies come in, which is why a changed setting takes
// effect after a poll.
TEST(SerialScheduleChoice, SpecialDatesWinAndNoFlagKeepsBothChecksAsTheyAre) {
    struct Case {
        const char* special;
        const char* every;
        bool specialOn;
        bool everyOn;
    };
    // Another non-zero number such as "2" counts as a set flag, while an empty text and "x" count
    // as not set. When both are set, the special dates win and the other check stays off.
    const Case cases[] = {
        {"1", "1", true, false}, {"1", "0", true, false}, {"0", "1", false, true},
        {"", "2", false, true},  {"x", "", false, false}, {"0", "0", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.special) + "/" + c.every);
        SerialHarness h;
        h.setIni("Schema", "SchemaSpecialShutFlag", c.special);
        h.setIni("Schema", "SchemaEveryShutFlag", c.every);
        h.start();
        h.clock.advance(SerialHarness::kFirstReadAt);  // an identification tick ends the same way
        EXPECT_EQ(h.on("SchemaSpecialTime"), c.specialOn);
        EXPECT_EQ(h.on("SchemaEveryTime"), c.everyOn);
        EXPECT_EQ(h.timer("SchemaSpecialTime")->interval(), 100);
    }

    // With the flags gone, the choice made stays.
    SerialHarness h;
    h.setIni("Schema", "SchemaEveryShutFlag", "1");
    h.connectAndPoll();
    // Both flags are now unset. That is no order to stop, so SchemaEveryTime keeps running until
    // the special flag replaces it below.
    h.setIni("Schema", "SchemaEveryShutFlag", "0");
    h.polls(2);
    EXPECT_TRUE(h.on("SchemaEveryTime"));
    h.setIni("Schema", "SchemaSpecialShutFlag", "1");
    h.polls(1);
    EXPECT_TRUE(h.on("SchemaSpecialTime"));
    EXPECT_FALSE(h.on("SchemaEveryTime"));
}

TEST_F(SerialFixture, StatusRepliesArmTheSamplerWhichWritesTheSerialValues) {
    setIni("DataRecord", "HistoryZiLiao", "1");
    setIni("DataRecord", "HistoryTimerDelay", "60");
    connectAndPoll();
    EXPECT_TRUE(on("TimerRecord"));
    EXPECT_EQ(timer("TimerRecord")->interval(), 60'000);
    // Fifteen status replies arrive during this minute. The row still comes on time, so a reply
    // that finds the sampler running must leave its interval alone.
    clock.advance(60'000);
    EXPECT_EQ(historyRows(),
              QStringList{QStringLiteral("|230V|220V|45%|%1|N/A|50.0HZ").arg(kLevel)});
}

}  // namespace
}  // namespace lumora::test
