// One outage, one road, on both links and the virtual clock: a battery-low flag that comes and
// goes, a UPS that stops answering during the alarm delay, a change of link while the closer
// works, countdowns that end after the command went out, and a power-off that is refused.

#include <QLabel>
#include <QStatusBar>

#include "SerialAlarmFixture.h"
#include "SerialReplies.h"
#include "Timer.h"

using namespace lumora;
using namespace lumora::test;

namespace {

constexpr qint64 kPoll = 4000;
constexpr const char* kNormal = "00001000";
constexpr const char* kUtilityFailed = "10001000";
constexpr const char* kFailedAndLow = "11001000";

StatusFields withBits(const char* b) {
    StatusFields f;
    f.bits = b;
    return f;
}

// The same outage told to either link: the USB UPS by script lines, the serial UPS by the bits
// of its status reply.
struct LinkCase {
    const char* name;
    bool usb;
};

class OutageOnEachLink : public ::testing::Test,
                         public SerialAlarmHarness,
                         public ::testing::WithParamInterface<LinkCase> {
protected:
    void SetUp() override {
        if (GetParam().usb) setIni("Mscomm", "ComboPort", "5");
        powerAlarms();
        start();
        clock.advance(GetParam().usb ? kPoll : kFirstStatusReadAt);
    }
    void utility(bool failed, bool low = false) {
        if (GetParam().usb) {
            usbDevice->state().utilityFail = failed;
            usbDevice->state().batteryLow = low;
        } else {
            answerStatus(withBits(failed ? (low ? kFailedAndLow : kUtilityFailed) : kNormal));
        }
    }
    void silent(bool off) {
        if (GetParam().usb)
            usbDevice->ups().faults().answering = !off;
        else if (off)
            port.clearReplies();
        else {
            answerIdentification(IdentificationFields().read());
            answerStatus(withBits(kUtilityFailed));
        }
    }
    // What went to the UPS on the link of the case.
    QList<QByteArray> commands() const {
        return GetParam().usb ? usbDevice->texts : commandsWritten();
    }
    // The AC-failure command as it goes out: the stored nine bytes to liborv.so, up to their CR on
    // the serial line.
    QByteArray acFailCommand() const { return GetParam().usb ? "SK02\r    " : "S02\r"; }
    // The AC-failure alarm is on screen (not only loaded).
    bool acFailShown() { return acFail() && acFail()->isVisible(); }
};

INSTANTIATE_TEST_SUITE_P(Links, OutageOnEachLink,
                         ::testing::Values(LinkCase{"Usb", true}, LinkCase{"Serial", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A low-battery reading every 100 s during a ten-minute countdown: each one takes the screen from
// the AC-failure alarm for one reading. The outage keeps the deadlines it has: the first
// battery-low countdown ends 60 s after it began, and the road begins then.
TEST_P(OutageOnEachLink, BatteryLowThatComesAndGoesKeepsTheOutagesDeadline) {
    setIni("AlarmMessage", "BatteryTime", "10");
    utility(true);
    ASSERT_TRUE(advanceUntil([this] { return acFailShown(); }, 20000));
    const qint64 alarmAt = clock.now();
    const double full = acFail()->secondsLeft();
    EXPECT_GE(full, 599);

    qint64 firstLowAt = -1;
    for (int flicker = 0; flicker < 6 && closerStarts().isEmpty(); ++flicker) {
        advanceUntil([this] { return !closerStarts().isEmpty(); }, 100000);
        if (!closerStarts().isEmpty()) break;
        utility(true, true);
        ASSERT_TRUE(advanceUntil([this] { return batteryLow() != nullptr; }, 10000));
        if (firstLowAt < 0) firstLowAt = clock.now();
        utility(true);
        ASSERT_TRUE(advanceUntil([this] { return batteryLow() == nullptr; }, 10000));
        if (!closerStarts().isEmpty()) break;
        // The AC-failure alarm comes back with the time this outage has left, never afresh.
        ASSERT_TRUE(advanceUntil([this] { return acFailShown(); }, 20000));
        const double elapsed = (clock.now() - alarmAt) / 1000.0;
        EXPECT_LE(acFail()->secondsLeft(), full - elapsed + 2) << "after " << elapsed << " s";
        EXPECT_LE(acFail()->secondsLeft(), (firstLowAt + 60000 - clock.now()) / 1000.0 + 2);
    }
    ASSERT_EQ(closerStarts().size(), 1);
    EXPECT_LE(clock.now(), firstLowAt + 60000 + 2000);
    EXPECT_EQ(eventCount("AC FAILED!"), 1);
}

// A UPS that stops answering while the alarm delay runs: the last state known is "on battery",
// so the delay goes on, the alarm opens, and its countdown still ends in the road.
TEST_P(OutageOnEachLink, LinkLossDuringTheAlarmDelayStillLeadsToTheRoad) {
    setIni("AlarmMessage", "CutACTimeMessage", "40");
    utility(true);
    ASSERT_TRUE(advanceUntil([this] { return s().AcFailAlarmArmed || on("T_acfail"); }, 10000));
    const qint64 edge = clock.now();
    silent(true);
    ASSERT_TRUE(advanceUntil([this] { return eventCount("UPS is disconnect") == 1; }, 30000));
    EXPECT_EQ(acFail(), nullptr);

    ASSERT_TRUE(advanceUntil([this] { return acFail() != nullptr; }, 50000));
    EXPECT_LE(clock.now() - edge, 41000 + kPoll);
    EXPECT_EQ(eventCount("AC FAILED!"), 1);
    ASSERT_TRUE(advanceUntil([this] { return !closerStarts().isEmpty(); }, 70000));
    closerReports();
    clock.advance(ShutdownRoad::kPollIntervalMs);
    EXPECT_EQ(power.powerOffs, 1);
}

// The closer is slow and the battery goes low while it works; the power-off is accepted, and the
// battery stays low. Nothing starts a second road: no new countdown, closer, command or power-off.
TEST_P(OutageOnEachLink, CountdownsAfterTheCommandWentOutChangeNothing) {
    utility(true);
    ASSERT_TRUE(advanceUntil([this] { return !closerStarts().isEmpty(); }, 90000));
    utility(true, true);
    clock.advance(30000);
    closerReports();
    clock.advance(ShutdownRoad::kPollIntervalMs);
    ASSERT_EQ(power.powerOffs, 1);
    ASSERT_EQ(commands(), QList<QByteArray>{acFailCommand()});

    clock.advance(5 * 60000);
    EXPECT_EQ(closerStarts().size(), 1);
    EXPECT_EQ(commands().size(), 1);
    EXPECT_EQ(power.powerOffs, 1);
    EXPECT_EQ(batteryLow(), nullptr);
}

// logind refuses the power-off: the row names why, once; an information box that does not wait
// tells the user that the UPS, which has its command, will cut the power, and when; the main
// window's status line keeps saying so until the power-off goes through; the request is repeated;
// no countdown window opens while the road is pending.
TEST_P(OutageOnEachLink, RefusedPowerOffIsToldOnceAndOpensNoNewCountdown) {
    const auto statusLine = [this] {
        const auto* line = form().statusBar()->findChild<QLabel*>("LblPowerCut");
        return line && !line->isHidden() ? line->text() : QString();
    };
    power.refusals = 1000;
    utility(true, true);
    ASSERT_TRUE(advanceUntil([this] { return !closerStarts().isEmpty(); }, 90000));
    EXPECT_EQ(statusLine(), "");
    closerReports();
    clock.advance(ShutdownRoad::kPollIntervalMs);
    ASSERT_EQ(commands().size(), 1);
    // BefoShutDownTime 120: the UPS cuts its output two minutes after the command.
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown().first().text,
              "The computer could not be powered off: Access denied\n\n"
              "The UPS will cut the power in about 120 seconds. Save your work and shut the "
              "computer down now.");
    EXPECT_EQ(statusLine(),
              "The UPS will cut the power in about 120 seconds: save your work and shut the "
              "computer down now.");
    clock.advance(30000);
    EXPECT_EQ(statusLine(),
              "The UPS will cut the power in about 90 seconds: save your work and shut the "
              "computer down now.");

    clock.advance(3 * 60000);
    EXPECT_EQ(statusLine(),
              "The UPS will cut the power at any moment: save your work and shut the computer "
              "down now.");
    EXPECT_GE(power.powerOffRequests, 30);
    EXPECT_EQ(power.powerOffs, 0);
    EXPECT_EQ(eventCount("Power Off Failed: Access denied"), 1);
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown().first().icon, QMessageBox::Information);
    EXPECT_EQ(batteryLow(), nullptr);
    EXPECT_EQ(acFail(), nullptr);
    EXPECT_EQ(closerStarts().size(), 1);
    EXPECT_EQ(commands().size(), 1);

    power.refusals = 0;
    clock.advance(ShutdownRoad::kPowerOffRetryMs);
    EXPECT_EQ(power.powerOffs, 1);
    EXPECT_EQ(statusLine(), "");
}

// The road is cancelled by a change from USB to a COM port while the closer works. The serial
// link finds the utility still failed and raises the outage again; the command goes out in the
// serial form, once.
TEST(OutageLinkChange, CancelledRoadLetsTheSerialLinkRaiseTheOutageAgain) {
    SerialAlarmHarness h;
    h.setIni("Mscomm", "ComboPort", "5");
    h.answerStatus(withBits(kUtilityFailed));
    h.powerAlarms();
    h.start();
    h.usbDevice->state().utilityFail = true;
    ASSERT_TRUE(h.advanceUntil([&] { return !h.closerStarts().isEmpty(); }, 90000));

    h.setIni("Mscomm", "ComboPort", "1");
    ASSERT_TRUE(h.advanceUntil([&] { return h.state.usbMode == LinkMode::Serial; }, 10000));
    EXPECT_FALSE(h.road.isPending());
    // The outage's deadline has passed: the alarm that opens again ends at once.
    ASSERT_TRUE(h.advanceUntil([&] { return h.closerStarts().size() == 2; }, 40000));
    h.closerReports();
    h.clock.advance(ShutdownRoad::kPollIntervalMs);
    EXPECT_EQ(h.commandsWritten(), QList<QByteArray>{"S02\r"});
    EXPECT_TRUE(h.usbDevice->texts.isEmpty());
    EXPECT_EQ(h.power.powerOffs, 1);
}

// The link changes from serial to USB between the countdown end and the closer's report: the
// command goes out in the USB form, by the USB link.
TEST(OutageLinkChange, CommandGoesOutInTheFormOfTheLinkThatSendsIt) {
    SerialAlarmHarness h;
    h.answerStatus(withBits(kUtilityFailed));
    h.usbDevice->state().utilityFail = true;
    h.linkUp();
    ASSERT_TRUE(h.advanceUntil([&] { return !h.closerStarts().isEmpty(); }, 90000));

    h.setIni("Mscomm", "ComboPort", "5");
    ASSERT_TRUE(h.advanceUntil([&] { return h.state.usb.upsConnected; }, 20000));
    h.closerReports();
    h.clock.advance(ShutdownRoad::kPollIntervalMs);
    EXPECT_EQ(h.usbDevice->texts, QList<QByteArray>{"SK02\r    "});
    EXPECT_TRUE(h.commandsWritten().isEmpty());
    EXPECT_EQ(h.power.powerOffs, 1);
}

}  // namespace
