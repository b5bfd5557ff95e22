// The road of one power failure on the serial link, with the real serial chain on its scripted
// port and the virtual clock.

#include <QLabel>

#include "SerialAlarmFixture.h"
#include "SerialReplies.h"
#include "ShutdownCommand.h"

using namespace lumora;
using namespace lumora::test;

namespace {

// The AC-failure command as the road stores it, and as it goes out: up to its CR, the padding
// left behind.
const QByteArray kSerialAcFailCommand = "S02\r     ";
const QByteArray kSerialAcFailSent = "S02\r";
const QByteArray kSerialBatteryLowCommand = "S02R9999\r";

StatusFields withBits(const char* b) {
    StatusFields f;
    f.bits = b;
    return f;
}

constexpr const char* kNormal = "00001000";
constexpr const char* kUtilityFailed = "10001000";
constexpr const char* kFailedAndLow = "11001000";

class SerialAlarmRoadTest : public SerialAlarmFixture {
protected:
    void outageUntilAlarm() {
        linkUp();
        answerStatus(withBits(kUtilityFailed));
        ASSERT_TRUE(advanceUntil([this] { return acFail() != nullptr; }, 20000));
    }
};

TEST_F(SerialAlarmRoadTest, SerialOutageWalksFromTheAlarmToOneCommandAndOnePowerOff) {
    linkUp();
    answerStatus(withBits(kUtilityFailed));
    ASSERT_TRUE(advanceUntil([this] { return s().AcFailAlarmArmed; }, 10000));
    const qint64 armedAt = clock.now();
    ASSERT_TRUE(advanceUntil([this] { return acFail() != nullptr; }, 10000));
    EXPECT_GE(clock.now() - armedAt, 4900);  // CutACTimeMessage: 5 s after the first failed reply
    EXPECT_EQ(eventCount("AC FAILED!"), 1);
    const QStringList history = historyRows();
    ASSERT_FALSE(history.isEmpty());
    // The serial values as the last reply left them.
    EXPECT_TRUE(history.last().startsWith("AC FAILED!|")) << history.last().toStdString();
    EXPECT_TRUE(history.last().contains("220V")) << history.last().toStdString();

    ASSERT_TRUE(advanceUntil([this] { return !closerStarts().isEmpty(); }, 70000));
    EXPECT_EQ(acFail(), nullptr);
    EXPECT_EQ(closerStarts(), QStringList{closerPath()});
    EXPECT_EQ(road.command(), kSerialAcFailCommand);
    EXPECT_EQ(ini("Schema", "ShutDown"), "0");

    // The outage goes on: no second alarm is armed while the closer works.
    clock.advance(30000);
    EXPECT_EQ(acFail(), nullptr);
    EXPECT_EQ(eventCount("AC FAILED!"), 1);
    EXPECT_TRUE(commandsWritten().isEmpty());

    closerReports();
    clock.advance(ShutdownRoad::kPollIntervalMs);
    EXPECT_EQ(commandsWritten(), QList<QByteArray>{kSerialAcFailSent});
    EXPECT_EQ(power.powerOffs, 1);
    EXPECT_EQ(ini("Schema", "ShutDown"), "0");
    clock.advance(10000);
    EXPECT_EQ(commandsWritten().size(), 1);
    EXPECT_EQ(power.powerOffs, 1);
}

TEST_F(SerialAlarmRoadTest, RecoveryBeforeTheEndCancelsWithAnOwnedNoticeThatLogsOnce) {
    outageUntilAlarm();
    answerStatus(withBits(kNormal));
    ASSERT_TRUE(advanceUntil([this] { return acFail() == nullptr; }, 10000));
    const QList<QWidget*> notices = form().findChildren<QWidget*>("frmAlarmAcNormal");
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.first()->isWindow());
    EXPECT_EQ(eventCount("AC Recovered!"), 1);
    EXPECT_EQ(historyStatuses().count("AC Recovered!"), 1);
    EXPECT_FALSE(timer("Timer2")->isEnabled());
    clock.advance(120000);
    EXPECT_TRUE(closerStarts().isEmpty());
    EXPECT_EQ(power.powerOffs, 0);
}

TEST_F(SerialAlarmRoadTest, RecoveryAfterTheEndDoesNotStopTheShutdown) {
    outageUntilAlarm();
    ASSERT_TRUE(advanceUntil([this] { return !closerStarts().isEmpty(); }, 70000));
    answerStatus(withBits(kNormal));
    polls(2);
    EXPECT_EQ(eventCount("AC Recovered!"), 1);
    closerReports();
    clock.advance(ShutdownRoad::kPollIntervalMs);
    EXPECT_EQ(commandsWritten(), QList<QByteArray>{kSerialAcFailSent});
    EXPECT_EQ(power.powerOffs, 1);
}

TEST_F(SerialAlarmRoadTest, BatteryLowTakesOverFromTheAcFailureAlarm) {
    outageUntilAlarm();
    answerStatus(withBits(kFailedAndLow));
    ASSERT_TRUE(advanceUntil([this] { return batteryLow() != nullptr; }, 10000));
    EXPECT_EQ(acFail(), nullptr);
    EXPECT_EQ(eventCount("Battery Low"), 1);
    ASSERT_TRUE(advanceUntil([this] { return !closerStarts().isEmpty(); }, 70000));
    EXPECT_EQ(closerStarts().size(), 1);
    EXPECT_EQ(road.command(), kSerialBatteryLowCommand);
    closerReports();
    clock.advance(ShutdownRoad::kPollIntervalMs);
    EXPECT_EQ(commandsWritten(), QList<QByteArray>{kSerialBatteryLowCommand});
    EXPECT_EQ(power.powerOffs, 1);
}

// At 2400 baud the nine bytes of the command take 37.5 ms to leave the port. A status read that
// ends 10 ms after the command was written must not throw its tail away.
TEST_F(SerialAlarmRoadTest, CommandLeavesThePortWholeWhenAStatusReadFollowsAtOnce) {
    port.setLineSpeed(240);
    linkUp();
    const qint64 nextRead = kFirstStatusReadAt + SerialLink::kStatusIntervalMs;
    clock.advance(nextRead - 10 - clock.now());
    ASSERT_TRUE(on("Timer8"));
    ASSERT_TRUE(serial().sendShutdownCommand(kSerialAcFailCommand));
    clock.advance(10);
    ASSERT_FALSE(s().StatusReplyPending);  // the read has run
    clock.advance(1000);
    EXPECT_TRUE(port.line().contains(kSerialAcFailSent)) << port.line().toStdString();
}

// A unit reads a command up to its CR. The blanks that pad the stored nine-byte command must not
// follow it on the line, where they would come before the next query ("     Q1\r").
TEST_F(SerialAlarmRoadTest, EveryShutdownCommandEndsAtItsCrOnTheLine) {
    struct Case {
        const char* name;
        LinkCommands commands;
        QByteArray sent;
    };
    const Case cases[] = {
        {"AC failure", BuildShutdownCommands(ShutdownForm::AcFailure, u"120"), "S02\r"},
        {"manual or battery low", BuildShutdownCommands(ShutdownForm::ManualOrBatteryLow, u"120"),
         "S02R9999\r"},
        {"schedule", BuildScheduleCommands(u"120", 30), "S02R0030\r"},
        {"schedule without restore", BuildScheduleCommands(u"600", std::nullopt), "S10R9999\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SerialAlarmHarness h;
        h.linkUp();
        h.road.begin(c.commands);
        h.closerReports();
        h.clock.advance(ShutdownRoad::kPollIntervalMs);
        ASSERT_EQ(h.power.powerOffs, 1);
        // The next status query follows the command directly.
        h.clock.advance(2 * SerialLink::kStatusIntervalMs);
        const QByteArray line = h.port.line();
        const qsizetype at = line.indexOf(c.sent.left(3));
        ASSERT_GE(at, 0) << line.toStdString();
        EXPECT_TRUE(line.mid(at).startsWith(c.sent + "Q1\r")) << line.mid(at).toStdString();
        EXPECT_EQ(h.commandsWritten(), QList<QByteArray>{c.sent});
    }
}

// Mend: a UPS that stops answering during the countdown does not end it.
TEST_F(SerialAlarmRoadTest, LinkLossDuringTheCountdownKeepsItRunning) {
    outageUntilAlarm();
    answerStatus(QByteArray());
    ASSERT_TRUE(advanceUntil([this] { return eventCount("UPS is disconnect") == 1; }, 30000));
    EXPECT_NE(acFail(), nullptr);
    ASSERT_TRUE(advanceUntil([this] { return !closerStarts().isEmpty(); }, 70000));
    EXPECT_EQ(road.command(), kSerialAcFailCommand);
    closerReports();
    clock.advance(ShutdownRoad::kPollIntervalMs);
    EXPECT_EQ(power.powerOffs, 1);
}

}  // namespace
