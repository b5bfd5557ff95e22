// The alarm windows on their own, as the links open them, on the virtual clock: the command of
// each countdown on each link, the timing keys, hiding with O K, the texts, the serial side.

#include <QLabel>

#include "AlarmFixture.h"
#include "AlarmTimings.h"
#include "Timer.h"

using namespace lumora;
using namespace lumora::test;

namespace {

class AlarmWindowsTest : public AlarmFixture {
protected:
    void useLink(LinkMode link) {
        powerAlarms();
        state.usbMode = link;
        // The USB sender only takes the command while the UPS is known to be there.
        state.usb.upsConnected = true;
    }
    QList<QByteArray> sentOn(LinkMode link) const {
        return link == LinkMode::Usb ? device->texts : QList<QByteArray>(serialSender.sent);
    }
};

// The 9 bytes of each countdown's command, built at its end and sent at the closer's report.
struct CommandCase {
    const char* name;
    LinkMode link;
    bool batteryLow;
    const char* befoShutDownTime;  // nullptr: the key is missing
    QByteArray stored;
};

class CountdownCommand : public AlarmWindowsTest,
                         public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CountdownCommand, IsStoredAndSentAsItsNineBytes) {
    const CommandCase& c = GetParam();
    if (c.befoShutDownTime)
        setIni("AlarmMessage", "BefoShutDownTime", c.befoShutDownTime);
    else
        WriteIni(dir.ini(), "AlarmMessage", "BefoShutDownTime", QString());
    useLink(c.link);
    if (c.batteryLow) {
        powerAlarms().showBatteryLowAlarm();
        ASSERT_TRUE(advanceUntil([this] { return batteryLow() == nullptr; }, 70000));
    } else {
        powerAlarms().openAcFailAlarm();
        ASSERT_TRUE(advanceUntil([this] { return acFail() == nullptr; }, 70000));
    }
    ASSERT_EQ(road.command().size(), 9);
    EXPECT_EQ(road.command(), c.stored);
    EXPECT_EQ(closerStarts().size(), 1);
    closerReports();
    clock.advance(ShutdownRoad::kPollIntervalMs);
    EXPECT_EQ(sentOn(c.link), QList<QByteArray>{c.stored});
    EXPECT_EQ(power.powerOffs, 1);
}

INSTANTIATE_TEST_SUITE_P(
    EveryForm, CountdownCommand,
    ::testing::Values(
        CommandCase{"SerialAcFailure120", LinkMode::Serial, false, "120", "S02\r     "},
        CommandCase{"UsbAcFailure120", LinkMode::Usb, false, "120", "SK02\r    "},
        CommandCase{"SerialBatteryLow120", LinkMode::Serial, true, "120", "S02R9999\r"},
        CommandCase{"UsbBatteryLow120", LinkMode::Usb, true, "120", "SK02R9999"},
        CommandCase{"SerialBatteryLow600", LinkMode::Serial, true, "600", "S10R9999\r"},
        CommandCase{"UsbAcFailure600", LinkMode::Usb, false, "600", "SK10\r    "},
        // Half a minute: whole minutes on the serial link; the USB library reads the fraction.
        CommandCase{"SerialAcFailure30", LinkMode::Serial, false, "30", "S01\r     "},
        CommandCase{"UsbAcFailure30", LinkMode::Usb, false, "30", "S0.5\r    "},
        CommandCase{"SerialBatteryLow30", LinkMode::Serial, true, "30", "S01R9999\r"},
        // A missing or empty delay is the first-run 120 seconds, never "S0".
        CommandCase{"SerialAcFailureMissing", LinkMode::Serial, false, nullptr, "S02\r     "},
        CommandCase{"UsbAcFailureMissing", LinkMode::Usb, false, nullptr, "SK02\r    "},
        CommandCase{"UsbBatteryLowMissing", LinkMode::Usb, true, nullptr, "SK02R9999"}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

// Mend: a missing, empty or unusable timing key counts as its first-run value.
struct TimingCase {
    AlarmTiming timing;
    const char* text;
    double value;
};

TEST(AlarmTimingValue, MissingEmptyOrUnusableTextsCountAsTheFirstRunValues) {
    const TimingCase cases[] = {
        {AlarmTiming::BatteryTime, "", 10},
        {AlarmTiming::BatteryTime, "  ", 10},
        {AlarmTiming::BatteryTime, "abc", 10},
        {AlarmTiming::BatteryTime, "0", 10},
        {AlarmTiming::BatteryTime, "3", 3},
        {AlarmTiming::BatteryTime, " 2.5min", 2.5},
        {AlarmTiming::BatteryEndTime, "", 1},
        {AlarmTiming::BatteryEndTime, "-4", 1},
        {AlarmTiming::BatteryEndTime, "7", 7},
        {AlarmTiming::CutACTimeMessage, "", 5},
        {AlarmTiming::CutACTimeMessage, "12", 12},
        {AlarmTiming::ShutAlarmTimeMessage, "", 10},
        {AlarmTiming::ShutAlarmTimeMessage, "x9", 10},
        {AlarmTiming::BefoShutDownTime, "", 120},
        {AlarmTiming::BefoShutDownTime, ".5e3", 500},
    };
    for (const TimingCase& c : cases)
        EXPECT_EQ(alarmTimingValue(c.timing, QString::fromLatin1(c.text)), c.value)
            << alarmTimingKey(c.timing).toStdString() << " = \"" << c.text << '"';
}

TEST_F(AlarmWindowsTest, MissingCountdownKeysCountAsTheirFirstRunMinutes) {
    WriteIni(dir.ini(), "AlarmMessage", "BatteryTime", QString());
    WriteIni(dir.ini(), "AlarmMessage", "BatteryEndTime", QString());
    useLink(LinkMode::Serial);
    powerAlarms().openAcFailAlarm();
    ASSERT_NE(acFail(), nullptr);
    EXPECT_GT(acFail()->secondsLeft(), 590);  // ten minutes, not an immediate shutdown
    clock.advance(120000);
    EXPECT_NE(acFail(), nullptr);
    EXPECT_TRUE(closerStarts().isEmpty());

    powerAlarms().showBatteryLowAlarm();  // takes over with one minute
    ASSERT_NE(batteryLow(), nullptr);
    EXPECT_EQ(batteryLow()->secondsLeft(), 60);
    clock.advance(30000);
    EXPECT_TRUE(closerStarts().isEmpty());
    ASSERT_TRUE(advanceUntil([this] { return batteryLow() == nullptr; }, 31000));
    EXPECT_EQ(closerStarts().size(), 1);
}

TEST_F(AlarmWindowsTest, OkHidesTheAlarmUntilTheReshowTimeAndTheCountGoesOn) {
    WriteIni(dir.ini(), "AlarmMessage", "ShutAlarmTimeMessage", QString());  // first run: 10 s
    useLink(LinkMode::Serial);
    powerAlarms().openAcFailAlarm();
    ASSERT_NE(acFail(), nullptr);
    const double left = acFail()->secondsLeft();
    acFail()->okButton()->click();
    EXPECT_FALSE(acFail()->isVisible());
    EXPECT_TRUE(powerAlarms().isAcFailOpen());
    EXPECT_TRUE(powerAlarms().acFailAlarmArmed());
    clock.advance(9900);
    EXPECT_FALSE(acFail()->isVisible());
    clock.advance(100);
    EXPECT_TRUE(acFail()->isVisible());
    EXPECT_EQ(acFail()->secondsLeft(), left - 10);
    EXPECT_FALSE(acFail()->reshowTimer()->isEnabled());
}

// Mend: the texts of the settings file are shown as they are, never as markup.
TEST_F(AlarmWindowsTest, AlarmTextsAreShownAsPlainText) {
    const QString markup = "<b>Power</b> &amp; <img src=x>";
    for (const char* key : {"AcInterruptlMessage", "AcNormalMessage", "BatteryLowMessage"})
        setIni("AlarmMessage", key, markup);
    useLink(LinkMode::Serial);
    powerAlarms().openAcFailAlarm();
    powerAlarms().showAcRecovered();
    powerAlarms().showBatteryLowAlarm();
    AcNormalNotice* n = notice();
    BatteryLowAlarmWindow* low = batteryLow();
    ASSERT_NE(n, nullptr);
    ASSERT_NE(low, nullptr);
    for (QLabel* label : {n->message(), low->message()}) {
        EXPECT_EQ(label->text(), markup);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    powerAlarms().closeBatteryLowAlarm();  // while it is open, it has the outage
    powerAlarms().openAcFailAlarm();
    ASSERT_NE(acFail(), nullptr);
    EXPECT_EQ(acFail()->message()->text(), markup);
    EXPECT_EQ(acFail()->message()->textFormat(), Qt::PlainText);
    EXPECT_EQ(acFail()->countdownText()->textFormat(), Qt::PlainText);
}

TEST_F(AlarmWindowsTest, SerialOutageRowsAreWrittenWhateverTheLinkStateWithTheSerialValues) {
    useLink(LinkMode::Serial);
    state.usb.upsConnected = false;
    SerialUpsStatus& serial = state.serial.status;
    serial.InputVoltageText = "0V";
    serial.OutputVoltageText = "220V";
    serial.LoadText = "45%";
    serial.BatteryLevelText = "56.2%";
    serial.TemperatureText = "77.0 F (25.0 C)";
    serial.FrequencyText = "50.0HZ";
    powerAlarms().openAcFailAlarm();
    EXPECT_EQ(eventCount("AC FAILED!"), 1);
    EXPECT_EQ(historyRows().value(0), "AC FAILED!|0V|220V|45%|56.2%|77.0 F (25.0 C)|50.0HZ");

    // Closed and opened again in the same outage: nothing more is written.
    powerAlarms().closeAcFailAlarm();
    powerAlarms().openAcFailAlarm();
    clock.advance(2000);
    EXPECT_EQ(eventCount("AC FAILED!"), 1);
}

// The power comes back while the alarm waits to write its rows: no half-loaded window is left
// behind, and "AC FAILED!" does not follow the recovery's rows.
TEST_F(AlarmWindowsTest, AlarmClosedDuringItsRowWaitWritesNoRows) {
    useLink(LinkMode::Serial);
    Timer recovery(clock, 500);
    QObject::connect(&recovery, &Timer::timeout, [&] {
        recovery.stop();
        powerAlarms().openAcRecoveredNotice();
    });
    recovery.start();
    powerAlarms().openAcFailAlarm();
    EXPECT_EQ(acFail(), nullptr);
    EXPECT_EQ(eventCount("AC FAILED!"), 0);
    clock.advance(120000);
    EXPECT_EQ(eventCount("AC FAILED!"), 0);
    EXPECT_TRUE(closerStarts().isEmpty());
}

TEST_F(AlarmWindowsTest, UsbOutageRowsWaitForAKnownUps) {
    useLink(LinkMode::Usb);
    state.usb.upsConnected = false;
    powerAlarms().openAcFailAlarm();
    EXPECT_EQ(eventCount("AC FAILED!"), 0);
    EXPECT_NE(acFail(), nullptr);
}

TEST_F(AlarmWindowsTest, SerialRecoveryNoticesAreOwnedInstancesThatLogOnce) {
    useLink(LinkMode::Serial);
    powerAlarms().openAcFailAlarm();
    AcNormalNotice* first = powerAlarms().openAcRecoveredNotice(&form());
    AcNormalNotice* second = powerAlarms().openAcRecoveredNotice(&form());
    EXPECT_NE(first, second);
    EXPECT_EQ(first->parentWidget(), &form());
    EXPECT_EQ(acFail(), nullptr);
    EXPECT_EQ(eventCount("AC Recovered!"), 1);
    EXPECT_EQ(historyStatuses().count("AC Recovered!"), 1);
    // The main window's own timers are found, not the notices' timers of the same name.
    EXPECT_TRUE(first->isLoaded());
    EXPECT_TRUE(second->isLoaded());
    clock.advance(9 * AcNormalNotice::kCloseTickMs);
    EXPECT_FALSE(first->isLoaded());
    EXPECT_FALSE(second->isLoaded());
}

TEST_F(AlarmWindowsTest, ALinkSwitchClosesBothCountdownsWithoutACommand) {
    useLink(LinkMode::Usb);
    powerAlarms().openAcFailAlarm();
    powerAlarms().closeAlarmsOnLinkLoss();
    EXPECT_NE(acFail(), nullptr);
    powerAlarms().showBatteryLowAlarm();
    powerAlarms().closeAlarmsOnLinkSwitch();
    EXPECT_EQ(acFail(), nullptr);
    EXPECT_EQ(batteryLow(), nullptr);
    EXPECT_FALSE(powerAlarms().acFailAlarmArmed());
    clock.advance(700000);
    EXPECT_TRUE(closerStarts().isEmpty());
}

TEST_F(AlarmWindowsTest, EveryCountdownEndArmsTheSerialAlarmLatch) {
    useLink(LinkMode::Serial);
    road.begin({"SK02R9999", "S02R9999\r"});  // a manual or scheduled shutdown ends its countdown
    EXPECT_TRUE(powerAlarms().acFailAlarmArmed());
}

}  // namespace
