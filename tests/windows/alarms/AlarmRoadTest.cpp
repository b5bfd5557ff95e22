// The road of one power failure on the USB link, on the in-process UPS and the virtual clock:
// from the utility failure through the alarm, its countdown and the closer's report to one
// command and one power-off; recovery, battery low and link loss on the way.

#include <QLabel>

#include "AlarmFixture.h"
#include "Timer.h"

using namespace lumora;
using namespace lumora::test;

namespace {

const QByteArray kUsbAcFailCommand = "SK02\r    ";
const QByteArray kUsbBatteryLowCommand = "SK02R9999";

class AlarmRoadTest : public AlarmFixture {
protected:
    // From a link that is up to the AC-failure alarm on screen.
    void outageUntilAlarm() {
        linkUp();
        ups("utility fail");
        ASSERT_TRUE(advanceUntil([this] { return acFail() != nullptr; }, 3 * kPoll));
    }
    // Runs the open AC-failure countdown to its end.
    void countdownToTheEnd() {
        ASSERT_NE(acFail(), nullptr);
        ASSERT_TRUE(advanceUntil([this] { return acFail() == nullptr; }, 70000));
    }
};

TEST_F(AlarmRoadTest, UsbOutageWalksFromTheAlarmToOneCommandAndOnePowerOff) {
    linkUp();
    ups("utility fail");
    clock.advance(kPoll);  // the poll sees the failure and starts the delay
    ASSERT_TRUE(on("T_acfail"));
    const qint64 edge = clock.now();
    ASSERT_TRUE(advanceUntil([this] { return acFail() != nullptr; }, 3 * kPoll));
    // Five seconds of delay: the alarm opens on the sixth tick of T_acfail.
    EXPECT_GE(clock.now() - edge, 5000);
    AcFailAlarmWindow* alarm = acFail();
    EXPECT_TRUE(alarm->isVisible());
    EXPECT_EQ(alarm->windowTitle(), "Attention!! AC  Failed");
    EXPECT_EQ(alarm->message()->text(), "Attention!! AC  Failed");
    EXPECT_TRUE(alarm->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(alarm->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(alarm->palette().color(QPalette::Window), QColor(192, 192, 255));

    // The outage's rows: once, with the input at 0 V, outside the ring.
    EXPECT_EQ(eventCount("AC FAILED!"), 1);
    const QStringList history = historyRows();
    ASSERT_FALSE(history.isEmpty());
    EXPECT_TRUE(history.last().startsWith("AC FAILED!| 0V|")) << history.last().toStdString();

    // The icon blinks every 500 ms.
    QWidget* icon = alarm->findChild<QLabel*>("Image2");
    const bool before = icon->isVisible();
    clock.advance(500);
    EXPECT_NE(icon->isVisible(), before);

    // One minute: the label counts down and the hand-over starts on the tick that shows 0.
    ASSERT_TRUE(advanceUntil([this] { return acFail() && acFail()->secondsLeft() <= 1; }, 70000));
    EXPECT_EQ(acFail()->countdownText()->text(), "System ShutDown After 1  Seconds");
    EXPECT_TRUE(closerStarts().isEmpty());
    clock.advance(1000);
    EXPECT_EQ(acFail(), nullptr);
    EXPECT_EQ(closerStarts(), QStringList{closerPath()});
    EXPECT_EQ(road.command(), kUsbAcFailCommand);
    EXPECT_TRUE(road.shutdownTimer().isEnabled());
    EXPECT_EQ(ini("Schema", "ShutDown"), "0");
    EXPECT_TRUE(powerAlarms().acFailAlarmArmed());

    // Polls go on while the closer works: nothing is sent, nothing is written again.
    clock.advance(3 * kPoll);
    EXPECT_TRUE(device->texts.isEmpty());
    EXPECT_EQ(power.powerOffs, 0);
    EXPECT_EQ(eventCount("AC FAILED!"), 1);

    closerReports();
    clock.advance(ShutdownRoad::kPollIntervalMs);
    EXPECT_EQ(device->texts, QList<QByteArray>{kUsbAcFailCommand});
    EXPECT_EQ(ini("Schema", "ShutDown"), "0");
    EXPECT_EQ(power.powerOffs, 1);
    clock.advance(10000);
    EXPECT_EQ(device->texts.size(), 1);
    EXPECT_EQ(power.powerOffs, 1);
    EXPECT_EQ(closerStarts().size(), 1);
}

// Mend: a missing alarm delay is the first-run 5 s, not an alarm at once.
TEST_F(AlarmRoadTest, UsbMissingAlarmDelayIsTheFirstRunFiveSeconds) {
    WriteIni(dir.ini(), "AlarmMessage", "CutACTimeMessage", QString());
    linkUp();
    ups("utility fail");
    clock.advance(kPoll);
    const qint64 edge = clock.now();
    ASSERT_TRUE(advanceUntil([this] { return acFail() != nullptr; }, 3 * kPoll));
    EXPECT_GE(clock.now() - edge, 5000);
}

TEST_F(AlarmRoadTest, RecoveryBeforeTheEndCancelsTheAlarmAndLogsOnce) {
    outageUntilAlarm();
    ups("utility ok");
    clock.advance(kPoll);
    EXPECT_EQ(acFail(), nullptr);
    ASSERT_NE(notice(), nullptr);
    EXPECT_EQ(notice()->message()->text(), "AC Recovered");
    EXPECT_FALSE(on("T_acfail"));
    EXPECT_EQ(eventCount("AC Recovered!"), 1);
    EXPECT_EQ(historyStatuses().count("AC Recovered!"), 1);
    EXPECT_FALSE(road.shutdownTimer().isEnabled());

    // The notice closes itself on its 9th tick of 700 ms.
    ASSERT_TRUE(advanceUntil([this] { return notice() == nullptr; }, 7000));

    // A failure too short to open the alarm: a notice again, but no rows.
    ups("utility fail");
    clock.advance(kPoll);
    ups("utility ok");
    clock.advance(kPoll);
    EXPECT_NE(notice(), nullptr);
    EXPECT_EQ(eventCount("AC Recovered!"), 1);
    EXPECT_EQ(eventCount("AC FAILED!"), 1);

    clock.advance(120000);
    EXPECT_TRUE(closerStarts().isEmpty());
    EXPECT_EQ(power.powerOffs, 0);
    EXPECT_EQ(road.stage(), ShutdownRoad::Stage::Idle);

    // The next outage is a new one: its rows are written again.
    ups("utility fail");
    ASSERT_TRUE(advanceUntil([this] { return acFail() != nullptr; }, 3 * kPoll));
    EXPECT_EQ(eventCount("AC FAILED!"), 2);
}

TEST_F(AlarmRoadTest, RecoveryAfterTheEndDoesNotStopTheShutdown) {
    outageUntilAlarm();
    countdownToTheEnd();
    ASSERT_EQ(closerStarts().size(), 1);

    ups("utility ok");
    clock.advance(kPoll);
    EXPECT_NE(notice(), nullptr);
    EXPECT_EQ(eventCount("AC Recovered!"), 1);
    EXPECT_TRUE(road.shutdownTimer().isEnabled());

    closerReports();
    clock.advance(ShutdownRoad::kPollIntervalMs);
    EXPECT_EQ(device->texts, QList<QByteArray>{kUsbAcFailCommand});
    EXPECT_EQ(power.powerOffs, 1);
}

TEST_F(AlarmRoadTest, BatteryLowTakesOverFromTheAcFailureAlarm) {
    outageUntilAlarm();
    ups("battery low");
    clock.advance(kPoll);
    EXPECT_EQ(acFail(), nullptr);
    ASSERT_NE(batteryLow(), nullptr);
    EXPECT_EQ(batteryLow()->message()->text(), "Attention!! UPS Battery Low");
    EXPECT_TRUE(closerStarts().isEmpty());  // the AC-failure countdown ended without a command

    // O K only hides it; the next low poll shows it again, the count unchanged by the hiding.
    batteryLow()->okButton()->click();
    EXPECT_FALSE(batteryLow()->isVisible());
    const double left = batteryLow()->secondsLeft();
    clock.advance(kPoll);
    EXPECT_TRUE(batteryLow()->isVisible());
    EXPECT_LE(batteryLow()->secondsLeft(), left - 3);

    // The end of the countdown; the next low poll would show a new alarm.
    ASSERT_TRUE(advanceUntil([this] { return !closerStarts().isEmpty(); }, 70000));
    EXPECT_EQ(closerStarts().size(), 1);
    EXPECT_EQ(road.command(), kUsbBatteryLowCommand);
    closerReports();
    clock.advance(ShutdownRoad::kPollIntervalMs);
    EXPECT_EQ(device->texts, QList<QByteArray>{kUsbBatteryLowCommand});
    EXPECT_EQ(power.powerOffs, 1);
}

TEST_F(AlarmRoadTest, BatteryBackBeforeTheEndStoresNoCommand) {
    linkUp();
    ups("battery low");
    clock.advance(kPoll);
    ASSERT_NE(batteryLow(), nullptr);
    ups("battery ok");
    clock.advance(kPoll);
    EXPECT_EQ(batteryLow(), nullptr);
    EXPECT_FALSE(powerAlarms().acFailAlarmArmed());
    clock.advance(120000);
    EXPECT_TRUE(closerStarts().isEmpty());
    EXPECT_FALSE(road.shutdownTimer().isEnabled());
}

// Mend: a UPS that stops answering after the countdown has ended does not cancel the shutdown;
// the user's applications are being closed. The command cannot go out, the power-off still does.
TEST_F(AlarmRoadTest, UsbLinkLossAfterTheCountdownEndedStillPowersOff) {
    outageUntilAlarm();
    countdownToTheEnd();
    ups("answer off");
    clock.advance(kPoll);  // four failed tries: Disconnect
    ASSERT_EQ(eventCount("UPS is disconnect"), 1);
    EXPECT_TRUE(road.isPending());

    closerReports();
    clock.advance(ShutdownRoad::kPollIntervalMs);
    EXPECT_EQ(power.powerOffs, 1);
    EXPECT_TRUE(device->texts.isEmpty());
    EXPECT_EQ(eventCount(ShutdownRoad::kCommandNotSentText), 1);
    EXPECT_EQ(ini("Schema", "ShutDown"), "0");
}

// A deliberate change of link still stops the wait for the closer.
TEST_F(AlarmRoadTest, SwitchToTheSerialLinkAfterTheCountdownEndedStopsTheRoad) {
    outageUntilAlarm();
    countdownToTheEnd();
    setIni("Mscomm", "ComboPort", "2");
    clock.advance(kPoll);
    EXPECT_FALSE(road.shutdownTimer().isEnabled());
    closerReports();
    clock.advance(1000);
    EXPECT_EQ(power.powerOffs, 0);
    EXPECT_TRUE(device->texts.isEmpty());
}

// Mend: a link loss during an outage does not close the running AC-failure countdown.
TEST_F(AlarmRoadTest, UsbLinkLossDuringTheCountdownKeepsItRunning) {
    outageUntilAlarm();
    ups("answer off");
    clock.advance(kPoll);
    ASSERT_EQ(eventCount("UPS is disconnect"), 1);
    ASSERT_NE(acFail(), nullptr);
    const double left = acFail()->secondsLeft();

    // The link comes back with the utility still failed: the same alarm, the count goes on.
    ups("answer on");
    ASSERT_TRUE(advanceUntil([this] { return state.usb.upsConnected; }, 3 * kPoll));
    clock.advance(2 * kPoll);
    ASSERT_NE(acFail(), nullptr);
    EXPECT_LT(acFail()->secondsLeft(), left);
    EXPECT_EQ(eventCount("AC FAILED!"), 1);

    countdownToTheEnd();
    EXPECT_EQ(closerStarts().size(), 1);
    EXPECT_EQ(road.command(), kUsbAcFailCommand);
}

// The power comes back while the UPS is silent: the first poll after the link is back closes the
// alarm as a recovery, and the next outage is recorded as a new one.
TEST_F(AlarmRoadTest, PowerBackDuringALinkLossIsARecovery) {
    outageUntilAlarm();
    ups("answer off");
    clock.advance(kPoll);
    ASSERT_EQ(eventCount("UPS is disconnect"), 1);
    ups("utility ok");
    ups("answer on");
    ASSERT_TRUE(advanceUntil([this] { return acFail() == nullptr; }, 4 * kPoll));
    EXPECT_EQ(eventCount("AC Recovered!"), 1);
    clock.advance(120000);
    EXPECT_TRUE(closerStarts().isEmpty());

    ups("utility fail");
    ASSERT_TRUE(advanceUntil([this] { return acFail() != nullptr; }, 3 * kPoll));
    EXPECT_EQ(eventCount("AC FAILED!"), 2);
}

// Mend: the same for the battery-low countdown, with the UPS silent to the end.
TEST_F(AlarmRoadTest, UsbLinkLossDuringTheBatteryLowCountdownKeepsItRunning) {
    linkUp();
    ups("utility fail");
    ups("battery low");
    clock.advance(kPoll);
    ASSERT_NE(batteryLow(), nullptr);
    ups("answer off");
    clock.advance(kPoll);
    ASSERT_EQ(eventCount("UPS is disconnect"), 1);
    // The end of the countdown; the next low poll would show a new alarm.
    ASSERT_TRUE(advanceUntil([this] { return !closerStarts().isEmpty(); }, 70000));
    EXPECT_EQ(closerStarts().size(), 1);
    EXPECT_EQ(road.command(), kUsbBatteryLowCommand);
    closerReports();
    clock.advance(ShutdownRoad::kPollIntervalMs);
    EXPECT_EQ(power.powerOffs, 1);
}

// Mend: on USB a battery-low alarm that closes while the utility is still failed gives the
// outage its AC-failure alarm back, so one low-battery blip cannot cancel its shutdown.
TEST_F(AlarmRoadTest, BatteryBackDuringAnOutageArmsTheAcFailureAlarmAgain) {
    outageUntilAlarm();
    ups("battery low");
    clock.advance(kPoll);
    ASSERT_EQ(acFail(), nullptr);
    ups("battery ok");
    clock.advance(kPoll);
    ASSERT_EQ(batteryLow(), nullptr);
    EXPECT_TRUE(on("T_acfail"));

    ASSERT_TRUE(advanceUntil([this] { return acFail() != nullptr; }, 10000));
    EXPECT_EQ(eventCount("AC FAILED!"), 1);  // the same outage
    countdownToTheEnd();
    EXPECT_EQ(closerStarts().size(), 1);
    EXPECT_EQ(road.command(), kUsbAcFailCommand);
}

// With the utility back in the same poll, nothing is armed again.
TEST_F(AlarmRoadTest, BatteryAndUtilityBackTogetherArmNothing) {
    outageUntilAlarm();
    ups("battery low");
    clock.advance(kPoll);
    ups("battery ok");
    ups("utility ok");
    clock.advance(kPoll);
    EXPECT_FALSE(on("T_acfail"));
    clock.advance(120000);
    EXPECT_EQ(acFail(), nullptr);
    EXPECT_TRUE(closerStarts().isEmpty());
}

}  // namespace
