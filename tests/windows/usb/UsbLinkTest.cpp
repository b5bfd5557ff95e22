// The USB link on the in-process UPS and the virtual clock: handshakes, the status poll and its
// evaluation, link loss and reconnect, the hand-over to the serial link, the schedule checks.

#include <QAction>
#include <QToolButton>
#include <functional>

#include "LiveStatusPanel.h"
#include "UsbFixture.h"
#include "VirtualClock.h"
#include "serial/SerialStatusReply.h"

using namespace lumora;
using namespace lumora::test;

namespace {

constexpr qint64 kPoll = UsbLink::kPollIntervalMs;

// Picks by prefix, in call order and with repeats, so "CmdOutput 1" would also take in a command
// number that merely begins with 1.
QStringList callsMatching(const QStringList& calls, const QString& prefix) {
    QStringList out;
    for (const QString& c : calls)
        if (c.startsWith(prefix)) out << c;
    return out;
}

// A library that acknowledges the identity query with neither "I1" nor "I0".
class OddAckDevice : public FakeUsbDevice {
public:
    using FakeUsbDevice::FakeUsbDevice;
    // The base call runs first, so the command is carried out as usual and just the
    // acknowledgement of command 2 is replaced.
    UsbCallResult cmdOutput(qint32 command, QByteArray& commandAck) override {
        const UsbCallResult r = FakeUsbDevice::cmdOutput(command, commandAck);
        if (command == 2 && odd) commandAck = "?-";
        return r;
    }
    using FakeUsbDevice::cmdOutput;
    bool odd = true;
};

// Tells the test of every command it sends.
class HookedDevice : public FakeUsbDevice {
public:
    using FakeUsbDevice::FakeUsbDevice;
    // The hook runs after the base has handled the command but before the caller has its result,
    // so a timer started in it counts from the beginning of the reply wait.
    UsbCallResult cmdOutput(qint32 command, QByteArray& commandAck) override {
        const UsbCallResult r = FakeUsbDevice::cmdOutput(command, commandAck);
        if (onCommand) onCommand(command);
        return r;
    }
    using FakeUsbDevice::cmdOutput;
    std::function<void(qint32)> onCommand;
};

// A library that finds the UPS but has no rights to open it.
class DeniedDevice : public FakeUsbDevice {
public:
    using FakeUsbDevice::FakeUsbDevice;
    QString deniedDevice() override { return QStringLiteral("/dev/hidraw3"); }
};

}  // namespace

// Runs the handshake for both kinds by two roads: start-up itself, and a T_Connect tick after a
// start-up that found the UPS silent. Both roads must leave the same labels, rated values and
// timers.
TEST(UsbHandshake, BothDeviceKindsAtStartUpAndOnTheConnectTimer) {
    struct Case {
        int kind;
        bool atStartUp;
        const char *maker, *model, *version;
    };
    const Case cases[] = {
        {1, true, "LUMORA POWER", "LX-1000", "2.10"},
        {1, false, "LUMORA POWER", "LX-1000", "2.10"},
        {2, true, "ORV TELMA", "KV-318TM", "1.0"},
        {2, false, "ORV TELMA", "KV-318TM", "1.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << (c.atStartUp ? " start-up" : " connect"));
        UsbHarness h;
        h.ups(c.kind == 2 ? "kind 2" : "kind 1");
        if (!c.atStartUp) h.ups("answer off");
        h.start();
        if (!c.atStartUp) {
            EXPECT_TRUE(h.on("T_Connect"));
            h.ups("answer on");
            h.clock.advance(UsbLink::kConnectIntervalMs);
        }
        // On USB the two timers take turns: T_Connect runs while there is no link, T_commandQ1
        // while there is one.
        EXPECT_FALSE(h.on("T_Connect"));
        EXPECT_TRUE(h.on("T_commandQ1"));
        EXPECT_EQ(h.label("LblChangShang"), c.maker);
        EXPECT_EQ(h.label("LblJiXing"), c.model);
        EXPECT_EQ(h.label("LblBanBen"), c.version);
        EXPECT_EQ(h.label("LblVoltage"), "230 V");
        EXPECT_EQ(h.label("LblCurrent"), "10 A");
        EXPECT_EQ(h.label("LblBattery"), "24 V");
        EXPECT_EQ(h.label("LblFashion"), "OFF LINE");
        EXPECT_EQ(h.status().deviceKind, c.kind == 2 ? UsbDeviceKind::Kind2 : UsbDeviceKind::Kind1);
        EXPECT_EQ(h.status().ratedVoltage, 230);
        EXPECT_EQ(h.status().ratedBatteryVoltage, 24);
        EXPECT_TRUE(h.status().temperatureAvailable);
        EXPECT_FALSE(h.form().panel()->temperature.frame->isHidden());
        EXPECT_TRUE(h.form().panel()->naPicture->isHidden());
        // Five waits of 300 ms: identity, rating and three probes.
        EXPECT_EQ(callsMatching(h.device->calls, "CmdOutput 8").size(), 3);
    }
}

// Start-up without a UPS warns once and writes one disconnect row to the events and one to the
// history; the retries that follow must add neither.
TEST_F(UsbFixture, NoUpsAtStartUpAsksForOneAndKeepsRetrying) {
    ups("answer off");
    start();
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown()[0].text,
              "Please connect UPS device!\n\nFor a UPS on a serial port, choose its port under "
              "File, \"UPS  Setting Configure\" (Ctrl+S).");
    EXPECT_EQ(messages.shown()[0].title, "Lumora");
    EXPECT_EQ(messages.shown()[0].icon, QMessageBox::Warning);
    EXPECT_EQ(events(), QStringList{"UPS is disconnect"});
    EXPECT_EQ(historyRows(), QStringList{"UPS is Disconnect!|N/A|N/A|N/A|N/A|N/A|N/A"});
    EXPECT_TRUE(on("T_Connect"));
    EXPECT_FALSE(on("T_commandQ1"));

    // Connect fails quietly while the UPS is away.
    clock.advance(3 * UsbLink::kConnectIntervalMs);
    EXPECT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(events().size(), 1);

    ups("answer on");
    clock.advance(UsbLink::kConnectIntervalMs);
    EXPECT_TRUE(on("T_commandQ1"));
    // The handshake starts the polling but writes no row; the connect row comes with the first
    // good poll, hence this extra interval.
    clock.advance(kPoll);
    EXPECT_EQ(events(), (QStringList{"UPS is disconnect", "UPS is Connect"}));
}

TEST(UsbHandshake, AUpsWithoutRightsAtStartUpNamesTheUdevRuleInsteadOfTheCable) {
    UsbHarness h;
    // The device is swapped before anything builds the links on it, and before the script line,
    // which goes to the device held at that moment.
    h.device = std::make_unique<DeniedDevice>(h.clock);
    h.ups("answer off");
    h.start();
    ASSERT_EQ(h.messages.shown().size(), 1);
    EXPECT_EQ(h.messages.shown()[0].text,
              "The UPS at /dev/hidraw3 cannot be opened: no permission.\nInstall the udev rule "
              "60-lumora-ups.rules that comes with Lumora, then plug the UPS in again.");
    EXPECT_EQ(h.messages.shown()[0].title, "Lumora");
    EXPECT_EQ(h.events(), QStringList{"UPS is disconnect"});
    EXPECT_TRUE(h.on("T_Connect"));
}

TEST(UsbHandshake, StartUpTakesAnIdentityOfThirtyCharactersOrFewerAsConnectDoes) {
    // "#" + 15 + " " + 10 + " " + version: "AB" makes exactly 30 characters once trimmed.
    for (const char* version : {"AB", "ABC"}) {
        SCOPED_TRACE(version);
        UsbHarness h;
        ASSERT_TRUE(h.device->script(QStringLiteral("set version ") + version));
        h.start();
        // No row and no message show that start-up took the identity at once, for 30 characters
        // and for the 31 of "ABC", and did not fall back on the retries.
        EXPECT_EQ(h.events(), QStringList{});
        EXPECT_TRUE(h.messages.shown().isEmpty());
        EXPECT_FALSE(h.on("T_Connect"));
        EXPECT_TRUE(h.on("T_commandQ1"));
        EXPECT_EQ(h.label("LblBanBen"), version);
    }
}

TEST_F(UsbFixture, ALibraryThatCannotBeCalledAtStartUpShowsItsTextAndTheRetriesRun) {
    device->libraryMissing = true;
    start();
    ASSERT_EQ(messages.texts(), QStringList{"The USB library could not be loaded"});
    EXPECT_TRUE(on("T_Connect"));
    clock.advance(2 * UsbLink::kConnectIntervalMs);
    EXPECT_FALSE(on("T_commandQ1"));
    device->libraryMissing = false;
    clock.advance(UsbLink::kConnectIntervalMs);
    EXPECT_TRUE(on("T_commandQ1"));
    clock.advance(kPoll);
    // No disconnect row comes before this one: unlike a silent UPS, a missing library writes none
    // at start-up.
    EXPECT_EQ(events(), QStringList{"UPS is Connect"});
}

// When the acknowledgement is neither yes nor no, the status query decides: a status line is
// enough to start polling, while a NAK there too leaves the unit to T_Connect. Neither outcome
// counts as a missing UPS, so there is no message and no disconnect row.
TEST(UsbHandshake, AnUnknownAcknowledgementClosesTheDeviceAndRetriesUnlessTheUpsSendsStatusLines) {
    for (const bool statusAnswered : {false, true}) {
        SCOPED_TRACE(statusAnswered ? "status lines" : "no status line either");
        UsbHarness h;
        auto odd = std::make_unique<OddAckDevice>(h.clock);
        // Taken before the move below: the unique_ptr changes hands but the object stays where it
        // is, so the reference holds.
        OddAckDevice& device = *odd;
        h.device = std::move(odd);
        if (!statusAnswered) h.ups("statusline NAK\\r");
        h.start();
        EXPECT_TRUE(h.messages.shown().isEmpty());
        EXPECT_TRUE(h.events().isEmpty());
        if (statusAnswered) {
            // Monitored whatever the acknowledgement said, its identity unknown.
            EXPECT_TRUE(h.on("T_commandQ1"));
            EXPECT_EQ(h.label("LblChangShang"), "Unknown");
            continue;
        }
        EXPECT_EQ(device.calls.last(), "CloseHandleDevice");
        EXPECT_TRUE(h.on("T_Connect"));
        device.odd = false;
        h.clock.advance(UsbLink::kConnectIntervalMs);
        EXPECT_TRUE(h.on("T_commandQ1"));
        EXPECT_EQ(h.label("LblChangShang"), "LUMORA POWER");
    }
}

// One good poll fills the state, the labels and the rows. A second one must add no row, because
// the connect row marks a change of the link and not a poll.
TEST_F(UsbFixture, GoodPollShowsTheLineAndWritesTheConnectRowsOnce) {
    connectAndPoll();
    EXPECT_TRUE(shown("PicConnect"));
    EXPECT_FALSE(shown("PicDisconnect"));
    EXPECT_TRUE(form().action("MnuSelfTest")->isEnabled());
    EXPECT_TRUE(form().image("selftest")->isEnabled());
    // Values keep a leading blank, the load field 034 giving " 34", and carry it into the labels
    // and history rows.
    EXPECT_EQ(status().inputVoltage, " 230");
    EXPECT_EQ(status().loadPercent, " 34");
    EXPECT_EQ(status().frequency, "50.0");
    // 25.0 C gives 25.0 x 9 / 5 + 32 = 77.0 F.
    EXPECT_EQ(status().temperatureF, "77.0");
    // A 24 V battery at 27.4 V: (27.4 - 20) / 8 = 0.925, so 92.5%.
    EXPECT_EQ(status().batteryLevelText, "92.5%");
    EXPECT_EQ(label("InputLabel"), " 230 V");
    EXPECT_EQ(label("TemperatureLabel"), "77.0 F(25.0 C)");
    EXPECT_TRUE(form().panel()->lastStatusLine->text().startsWith("(230.0 230.0 230.0 034"));
    EXPECT_EQ(events(), QStringList{"UPS is Connect"});
    EXPECT_EQ(historyRows(),
              QStringList{"UPS is Connect!| 230V| 230V| 34%|92.5%|77.0 F(25.0 C)|50.0Hz"});
    clock.advance(kPoll);
    EXPECT_EQ(events(), QStringList{"UPS is Connect"});
    EXPECT_EQ(historyRows().size(), 1);
}

// Follows an outage from the poll that sees it, through the alarm delay, to recovery and a second
// outage. The count and the alarm hang on the change of state, so further polls that find the same
// state add to neither.
TEST_F(UsbFixture, UtilityFailureCountsOnceArmsTheDelayAndOpensTheAlarmOnTheTickAfterIt) {
    setIni("AlarmMessage", "CutACTimeMessage", "5");
    connectAndPoll();
    ups("utility fail");
    clock.advance(kPoll);
    const qint64 edge = clock.now();  // the poll saw the failure at its end
    EXPECT_EQ(todaysCounts(), "1|0|0");
    EXPECT_TRUE(on("T_acfail"));
    EXPECT_TRUE(shown("PicAcFail"));
    EXPECT_TRUE(shown("PicBatteryMode"));
    EXPECT_FALSE(form().action("MnuSelfTest")->isEnabled());
    EXPECT_FALSE(form().image("selftest")->isEnabled());

    clock.advance(kPoll);  // still failed: nothing new
    EXPECT_EQ(todaysCounts(), "1|0|0");
    // T_acfail ticks once a second from the edge. With a delay of 5, the ticks at 1 to 5 s let it
    // pass and the one at 6 s opens the alarm, after which the timer stops. The first tick also
    // closes the recovery notice.
    clock.advance(6000);
    EXPECT_EQ(alarms.count("openAcFailAlarm"), 1);
    EXPECT_EQ(alarms.timeOf("closeAcRecovered"), edge + 1000);
    EXPECT_EQ(alarms.timeOf("openAcFailAlarm"), edge + 6000);
    EXPECT_FALSE(on("T_acfail"));

    ups("utility ok");
    clock.advance(2 * kPoll);
    EXPECT_EQ(alarms.count("showAcRecovered"), 1);
    EXPECT_GE(alarms.count("closeAcFailAlarm"), 2);  // again on every normal poll
    EXPECT_TRUE(form().action("MnuSelfTest")->isEnabled());

    ups("utility fail");  // a second outage counts again
    // Recovery has cleared the latch of the first outage, so this poll counts a new one.
    clock.advance(kPoll);
    EXPECT_EQ(todaysCounts(), "2|0|0");
}

TEST_F(UsbFixture, UtilityBackBeforeTheDelayEndsOpensNoAlarm) {
    setIni("AlarmMessage", "CutACTimeMessage", "5");
    connectAndPoll();
    ups("utility fail");
    clock.advance(kPoll);
    ups("utility ok");
    clock.advance(kPoll);
    // The good poll comes before the sixth second, when the alarm would have opened, and stops
    // T_acfail.
    EXPECT_FALSE(on("T_acfail"));
    clock.advance(10 * kPoll);
    EXPECT_EQ(alarms.count("openAcFailAlarm"), 0);
    // The recovery notice hangs on the outage having been seen, not on its alarm having been
    // opened.
    EXPECT_EQ(alarms.count("showAcRecovered"), 1);
}

// Each low poll makes the alarm call, ten here, but a latch lets just the first of them raise the
// day's count.
TEST_F(UsbFixture, BatteryLowShowsTheAlarmOnEveryPollAndCountsOnce) {
    connectAndPoll();
    ups("battery low");
    clock.advance(10 * kPoll);
    EXPECT_EQ(alarms.count("showBatteryLowAlarm"), 10);
    EXPECT_EQ(todaysCounts(), "0|1|0");
    EXPECT_TRUE(shown("PicBatteryLow"));
    EXPECT_FALSE(shown("PicBatteryOk"));
    // Still low across a link loss: the new connect clears the latch, so the next poll counts.
    ups("answer off");
    clock.advance(kPoll);
    ups("answer on");
    // Two intervals leave room for the T_Connect tick, the handshake and one poll of the still low
    // battery.
    clock.advance(2 * kPoll);
    EXPECT_EQ(todaysCounts(), "0|2|0");

    ups("battery ok");
    clock.advance(kPoll);
    EXPECT_TRUE(shown("PicBatteryOk"));
    EXPECT_EQ(alarms.calls.last(), "selfTestNotRunning");
    EXPECT_TRUE(alarms.calls.contains("closeBatteryLowAlarm"));
    // The USB link writes no rows for the battery.
    EXPECT_EQ(events(), (QStringList{"UPS is Connect", "UPS is disconnect", "UPS is Connect"}));
}

// A poll gives up after its fourth failed try. The loss must then release the device, close the
// alarms, stop the recording and reset the panel, and T_Connect takes over until the UPS answers.
TEST_F(UsbFixture, FourFailedTriesDisconnectWithTheRowsInOrderThenTheLinkComesBack) {
    connectAndPoll();
    ups("answer off");
    const qsizetype before = device->calls.size();
    clock.advance(kPoll);
    EXPECT_EQ(callsMatching(device->calls.mid(before), "CmdOutput 1").size(), 4);
    EXPECT_EQ(device->calls.last(), "CloseHandleDevice");
    EXPECT_EQ(events(), (QStringList{"UPS is Connect", "UPS is disconnect"}));
    EXPECT_EQ(historyRows().last(), "UPS is Disconnect!|N/A|N/A|N/A|N/A|N/A|N/A");
    EXPECT_EQ(roadStops, QStringList{"LinkLost"});
    EXPECT_TRUE(alarms.calls.contains("closeAlarmsOnLinkLoss"));
    EXPECT_TRUE(on("T_Connect"));
    EXPECT_FALSE(on("T_commandQ1"));
    EXPECT_FALSE(on("TimerRecord"));
    EXPECT_TRUE(shown("PicDisconnect"));
    EXPECT_FALSE(shown("PicConnect"));
    EXPECT_EQ(label("LblChangShang"), "Unknown");
    // These are the texts of a reset, without the leading blank a poll gives, so they cannot be
    // left over from a status line.
    EXPECT_EQ(label("InputLabel"), "0 V");
    EXPECT_EQ(label("FrequencyLabel"), "0 Hz");
    EXPECT_EQ(status().batteryLevelText, "0.0 %");
    EXPECT_FALSE(status().upsConnected);

    ups("answer on");
    clock.advance(UsbLink::kConnectIntervalMs);
    EXPECT_TRUE(on("T_commandQ1"));
    clock.advance(kPoll);
    EXPECT_EQ(events(), (QStringList{"UPS is Connect", "UPS is disconnect", "UPS is Connect"}));
}

// The good line comes on the last try the poll allows. The three failures before it must leave no
// row and must not stop the polling.
TEST_F(UsbFixture, AFailedTryIsRetriedWithinThePoll) {
    connectAndPoll();
    ups("garbage 3");  // three bad lines, the fourth try gets a good one
    clock.advance(kPoll);
    EXPECT_EQ(events(), QStringList{"UPS is Connect"});
    EXPECT_TRUE(on("T_commandQ1"));
}

// Timers keep running while an exchange waits for its reply, so a tick can ask for another
// exchange in the middle of one. That request has to be turned away, or two exchanges would mix
// their commands and replies on one device.
TEST_F(UsbFixture, NoSecondExchangeStartsInsideAWait) {
    // 100 ms after the command that starts an exchange, i.e. inside its 300 ms wait, another
    // exchange is asked for: a handshake inside the poll, a poll inside the start-up handshake.
    auto hooked = std::make_unique<HookedDevice>(clock);
    HookedDevice& dev = *hooked;
    device = std::move(hooked);
    Timer intruder(clock, 100);
    std::function<void()> intrude;
    QObject::connect(&intruder, &Timer::timeout, [&] {
        intruder.stop();
        intrude();
    });
    dev.onCommand = [&](qint32 command) {
        // Command 2 goes out in the handshake, told by T_commandQ1 not running yet, and command 1
        // in the poll. Other commands start no intruder.
        if (command == 2 && !on("T_commandQ1")) intrude = [this] { usb().PollStatus(); };
        else if (command == 1) intrude = [this] { usb().Connect(); };
        else return;
        intruder.start();
    };
    start();
    EXPECT_TRUE(callsMatching(dev.calls, "CmdOutput 1").isEmpty());
    const qsizetype before = dev.calls.size();
    clock.advance(kPoll);
    // One status query means the poll was not repeated, and no HidHandle call means that the
    // Connect asked for inside its wait did not open the device again.
    EXPECT_EQ(callsMatching(dev.calls.mid(before), "CmdOutput 1").size(), 1);
    EXPECT_TRUE(callsMatching(dev.calls.mid(before), "HidHandle").isEmpty());
    EXPECT_TRUE(on("T_commandQ1"));
    EXPECT_EQ(events(), QStringList{"UPS is Connect"});
}

// A whole status line as a unit sends it on USB, before the library reads it to its "\r".
QByteArray usbLine(const char* temperature = "25.0", const char* bits = "00001000") {
    // 46 characters with the default arguments: 33 up to the temperature, 4 for it, a blank and 8
    // status digits. The first of those digits is 1 during an outage.
    return QByteArray("(230.0 230.0 230.0 034 50.0 27.4 ") + temperature + ' ' + bits;
}

// The script line that has the UPS answer the status query with these bytes (blanks as "\s").
QString statusScript(const QByteArray& bytes) {
    // Nothing is added at the end: the reply has a carriage return just when the bytes given hold
    // one, so a line without one can be tested too.
    QString line = QStringLiteral("statusline ");
    for (char c : bytes) {
        if (c == ' ')
            line += QStringLiteral("\\s");
        else if (c == '\r')
            line += QStringLiteral("\\r");
        else if (c == '\0')
            line += QStringLiteral("\\x00");
        else
            line += QLatin1Char(c);
    }
    return line;
}

// Each broken line must fail the four tries of a poll and end in a link loss, with none of its
// contents taken over.
TEST(UsbStatusLines, OnlyAWholeLineIsAGoodTryAndFourBadOnesAreALinkLoss) {
    // The line reports an outage, so a broken version that was wrongly accepted would show up in
    // the day's counts and in PicAcFail.
    const QByteArray failed = usbLine("25.0", "10001000");
    QByteArray nulInside = failed;
    // Index 40 is the third of the eight status digits, which begin at index 38.
    nulInside[40] = '\0';  // the library drops it: the line is one byte short
    // left(38) ends with the blank before the status digits, so all eight are gone. left(18) +
    // mid(19) drops the blank after the third voltage, and the added 0 brings the length back to
    // 46, so a check of the length alone would let it pass.
    const std::pair<const char*, QByteArray> cases[] = {
        {"cut to 38 characters", failed.left(38) + "\r"},
        {"cut before the last status digit", failed.chopped(1) + "\r"},
        {"a lone bracket", "(\r"},
        {"the reply to another query", "(099.9 220.1 2 69 2 30.0 1 2\r"},
        {"a zero byte inside", nulInside + "\r"},
        {"a star for the bracket", "*" + failed.mid(1) + "\r"},
        {"a separator missing, a digit too many", failed.left(18) + failed.mid(19) + "0\r"},
        {"NAK", "NAK\r"},
        {"a cut line that ends without a CR", failed.left(38)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        UsbHarness h;
        h.connectAndPoll();
        ASSERT_TRUE(h.device->script(statusScript(bytes)));
        const qsizetype before = h.device->calls.size();
        h.clock.advance(kPoll);
        EXPECT_EQ(callsMatching(h.device->calls.mid(before), "CmdOutput 1").size(), 4);
        EXPECT_EQ(h.events(), (QStringList{"UPS is Connect", "UPS is disconnect"}));
        EXPECT_EQ(h.todaysCounts(), "");
        EXPECT_FALSE(h.shown("PicAcFail"));
    }
}

// Blanks hold the places of the missing fields, so the line keeps its length and columns and
// counts as whole. Load and level stay at the values of the poll before, while the new voltage is
// shown.
TEST_F(UsbFixture, AFieldWithNoNumberKeepsWhatItLastSaid) {
    connectAndPoll();
    // Load and battery voltage left blank, a new input voltage.
    ups(qPrintable(statusScript("(231.0 230.0 230.0     50.0      25.0 00001000\r")));
    clock.advance(kPoll);
    EXPECT_EQ(label("InputLabel"), " 231 V");
    EXPECT_EQ(label("LoadLabel"), " 34 %");
    EXPECT_EQ(status().batteryLevelText, "92.5%");
    EXPECT_EQ(events(), QStringList{"UPS is Connect"});
}

TEST_F(UsbFixture, ATemperatureWithNoNumberShowsAsForAUnitWithoutASensor) {
    setIni("DataRecord", "HistoryZiLiao", "1");
    setIni("DataRecord", "HistoryTimerDelay", "1");
    connectAndPoll();  // the probe found a sensor
    ASSERT_FALSE(form().panel()->temperature.frame->isHidden());
    ups(qPrintable(statusScript(usbLine("--.-") + "\r")));
    // The extra second lets the sampler, set to one second above, write a row after the poll has
    // taken the line.
    clock.advance(kPoll + 1000);
    EXPECT_TRUE(form().panel()->temperature.frame->isHidden());
    EXPECT_FALSE(form().panel()->naPicture->isHidden());
    EXPECT_EQ(status().temperatureF, "N/A");
    // A sampled row has no text before its first bar, unlike a connect or disconnect row.
    EXPECT_EQ(historyRows().last(), "| 230V| 230V| 34%|92.5%|N/A|50.0Hz");

    // Ends the scripted reply, so the simulator sends its own line, with a temperature, again.
    ups("statusline off");
    clock.advance(kPoll);
    EXPECT_FALSE(form().panel()->temperature.frame->isHidden());
    EXPECT_TRUE(form().panel()->naPicture->isHidden());
    EXPECT_EQ(label("TemperatureLabel"), "77.0 F(25.0 C)");
}

// The same four characters can hold the voltage of the whole battery or of one cell. 2.25 has to
// be scaled up before the level is worked out, as it lies far below the 20 V where the scale of a
// 24 V battery begins.
TEST_F(UsbFixture, ABatteryGivenPerCellReadsAsOnTheSerialLink) {
    connectAndPoll();
    ups(qPrintable(statusScript("(230.0 230.0 230.0 034 50.0 2.25 25.0 00001000\r")));
    clock.advance(kPoll);
    // Twelve cells of a 24 V battery: 27 V, (27 - 20) / 8.
    EXPECT_EQ(status().batteryLevelText, "87.5%");
    EXPECT_EQ(label("BatteryLabel"), " 87.5 %");
}

// Status lines alone are enough to monitor a unit, whichever road led to the link. The outage at
// the end shows that the polls are evaluated and not just received.
TEST(UsbIdentification, AUnitWhoseIdentityCannotBeReadIsMonitoredFromItsStatusLines) {
    struct Case {
        const char* name;
        const char* script;
        const char *maker, *model, *version, *ratedBattery;
    };
    // The labels are cut from fixed places: the maker from characters 1 to 15 after the #, the
    // model from 17 on. So the rating line gives "230.0 010 24.00", exactly 15 characters, as the
    // maker and "50.0" as the model, and the 23-character identity leaves nothing for the version.
    // After a NAK the battery rating is Unknown too.
    const Case cases[] = {
        {"NAK to the identity", "identityline NAK\\r", "Unknown", "Unknown", "Unknown", "Unknown"},
        {"an identity of 23 characters", "identityline #LUMORA\\sPOWER\\s\\s\\s\\sLX-100\\r",
         "LUMORA POWER", "LX-100", "", "24 V"},
        {"a rating for the identity", "identityline #230.0\\s010\\s24.00\\s50.0\\r",
         "230.0 010 24.00", "50.0", "", "24 V"},
    };
    for (const Case& c : cases) {
        for (const bool atStartUp : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.name << (atStartUp ? ", start-up" : ", connect"));
            UsbHarness h;
            h.ups(c.script);
            if (!atStartUp) h.ups("answer off");
            h.start();
            if (!atStartUp) {
                h.ups("answer on");
                h.clock.advance(UsbLink::kConnectIntervalMs);
            }
            if (atStartUp) {
                EXPECT_TRUE(h.messages.shown().isEmpty());
            }
            EXPECT_FALSE(h.on("T_Connect"));
            ASSERT_TRUE(h.on("T_commandQ1"));
            h.clock.advance(kPoll);
            EXPECT_EQ(h.label("InputLabel"), " 230 V");
            EXPECT_EQ(h.label("LblChangShang"), c.maker);
            EXPECT_EQ(h.label("LblJiXing"), c.model);
            EXPECT_EQ(h.label("LblBanBen"), c.version);
            EXPECT_EQ(h.label("LblBattery"), c.ratedBattery);
            // The connect road begins with a failed start-up, whose disconnect row is already
            // there.
            const QStringList rows = atStartUp ? QStringList{"UPS is Connect"}
                                               : QStringList{"UPS is disconnect", "UPS is Connect"};
            EXPECT_EQ(h.events(), rows);

            // Its outage is seen.
            h.ups("utility fail");
            h.clock.advance(kPoll);
            EXPECT_EQ(h.todaysCounts(), "1|0|0");
            EXPECT_TRUE(h.on("T_acfail"));
        }
    }
}

// Without an identity, the temperature display follows the status lines from poll to poll. Once
// the unit has been identified, the probe of the handshake decides instead, and a temperature in
// the line no longer brings the display back.
TEST_F(UsbFixture, AUnitWhoseIdentityCannotBeReadShowsTheTemperatureOfItsStatusLines) {
    ups("identityline NAK\\r");
    connectAndPoll();
    const LiveStatusPanel& panel = *form().panel();
    EXPECT_FALSE(panel.temperature.frame->isHidden());
    EXPECT_TRUE(panel.naPicture->isHidden());
    EXPECT_EQ(status().temperatureF, "77.0");
    EXPECT_EQ(label("TemperatureLabel"), "77.0 F(25.0 C)");

    ups("set temperature 31.5");
    clock.advance(kPoll);
    // 31.5 x 9 / 5 + 32 = 88.7.
    EXPECT_EQ(label("TemperatureLabel"), "88.7 F(31.5 C)");

    // "--.-" shows as a unit without a sensor does, and a number again as a temperature.
    ups("sensor off");
    clock.advance(kPoll);
    EXPECT_TRUE(panel.temperature.frame->isHidden());
    EXPECT_FALSE(panel.naPicture->isHidden());
    EXPECT_EQ(status().temperatureF, "N/A");
    ups("sensor on");
    clock.advance(kPoll);
    EXPECT_FALSE(panel.temperature.frame->isHidden());
    EXPECT_EQ(label("TemperatureLabel"), "88.7 F(31.5 C)");

    // Identified again, with a probe that finds no sensor: the probe decides again.
    ups("identityline off");
    ups("answer off");
    // Time for a poll to begin and for its tries to run out, so that the link is lost before the
    // UPS answers again.
    clock.advance(UsbLink::kStatusTries * 2 * UsbLink::kReplyWaitMs + kPoll);
    ASSERT_TRUE(on("T_Connect"));
    ups("answer on");
    ups("sensor off");
    clock.advance(UsbLink::kConnectIntervalMs + 2000 + kPoll);  // a tick, the handshake, a poll
    ups("sensor on");  // a temperature in the line, but the probe said none
    clock.advance(kPoll);
    EXPECT_EQ(events(), (QStringList{"UPS is Connect", "UPS is disconnect", "UPS is Connect"}));
    EXPECT_TRUE(panel.temperature.frame->isHidden());
    EXPECT_EQ(status().temperatureF, "N/A");
}

// With no rated voltage to go by, the level comes from the number of blocks the battery voltage
// points to.
TEST_F(UsbFixture, AUnitWithoutARatingShowsTheLevelOfTheBlocksItsBatteryReads) {
    ups("identityline NAK\\r");
    ups(qPrintable(statusScript("(230.0 230.0 230.0 034 50.0 27.2 25.0 00001000\r")));
    connectAndPoll();
    EXPECT_EQ(label("LblBattery"), "Unknown");
    EXPECT_EQ(status().batteryLevelText, "90.0%");  // two blocks on mains: (27.2 - 20) / 8
    // On battery, as the first status digit says, the same scale applies: (21.0 - 20) / 8 = 0.125.
    ups(qPrintable(statusScript("(000.0 230.0 230.0 034 50.0 21.0 25.0 10001000\r")));
    clock.advance(kPoll);
    EXPECT_EQ(status().batteryLevelText, "12.5%");
    EXPECT_EQ(label("BatteryLabel"), " 12.5 %");
}

TEST_F(UsbFixture, AUnitThatAnswersNeitherIdentityNorStatusIsStillAskedToBeConnected) {
    ups("identityline NAK\\r");
    ups("statusline NAK\\r");
    start();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith("Please connect UPS device!"));
    EXPECT_EQ(events(), QStringList{"UPS is disconnect"});
    clock.advance(5 * UsbLink::kConnectIntervalMs);
    EXPECT_TRUE(on("T_Connect"));
    EXPECT_FALSE(on("T_commandQ1"));
    EXPECT_EQ(events(), QStringList{"UPS is disconnect"});
    // The identity still gets a NAK; status lines coming back are enough for the next tick to
    // connect.
    ups("statusline off");
    clock.advance(UsbLink::kConnectIntervalMs);
    EXPECT_TRUE(on("T_commandQ1"));
}

// Every status line the simulator sends, in every state it can be put in, and the lines the
// units this program was made for send, are read on both links: a stricter reader must not
// refuse a real unit.
TEST(StatusLinesOfRealUnits, AreWholeOnBothLinks) {
    std::vector<QByteArray> usbLines = {
        "(230.0 230.0 230.0 034 50.0 27.4 25.0 00001000",
        "(244.2 000.0 244.2 001 50.1 13.7 --.- 00001001",
        "(000.0 238.1 228.0 001 00.0 25.7 --.- 10001001",
        "(120.5 120.5 120.5 100 60.0 2.25 31.5 00110100",
        "(227.0 120.0 000.0 000 49.9 2.28 25.0 00000001",  // behind a USB bridge, sent without CR
    };
    // A script line for each state of the simulator; the first is the healthy unit on mains.
    const QStringList states = QStringLiteral(
                                   "|utility fail|battery low|boost on|fault on|standby on|"
                                   "selftest on|shutdown on|beeper on|sensor off|kind 2|"
                                   "set input 0|set load 120|set battery 2.25|set temperature 85|"
                                   "set frequency 60|set input 9999|set output 98.5|"
                                   "set temperature 0")
                                   .split(u'|');
    VirtualClock clock;
    for (const QString& state : states) {
        SCOPED_TRACE(state.toStdString());
        // A new device for each state, so that one state does not carry over into the next.
        test::FakeUsbDevice device(clock);
        ASSERT_TRUE(device.script(state));
        // On the serial line it ends with its carriage return; the USB library reads up to it.
        const QByteArray line = device.ups().statusLine();
        usbLines.push_back(line);
        BatteryBlocks blocks;
        EXPECT_TRUE(cutStatusReply(line + '\r', {}, blocks, 24, true).isWhole());
    }
    for (const QByteArray& line : usbLines) {
        UsbHarness h;
        h.connectAndPoll();
        ASSERT_TRUE(h.device->script(statusScript(line + "\r")));
        h.clock.advance(kPoll);
        // A refused line would have added a disconnect row; the panel showing this very line
        // proves that it was read and not passed over.
        EXPECT_EQ(h.events(), QStringList{"UPS is Connect"}) << line.toStdString();
        EXPECT_EQ(h.form().panel()->lastStatusLine->text(), QString::fromLatin1(line));
    }
}

// Both timers act on ComboPort, so the hand-over has to work with a link up and with none. Either
// way the USB timers end up stopped, the device closed and the serial side asked to start on port
// 3.
TEST(UsbSwitchToSerial, ComboPortNamingACommPortHandsOverFromEitherTimer) {
    struct Case {
        bool linkUp;
        QStringList serialCalls;
    };
    // The order of the two closing calls depends on the timer that hands over, but startSerial
    // comes last in both.
    const Case cases[] = {
        {true, {"closeSerialPortIfOpen", "disconnectR232", "startSerial 3"}},
        {false, {"disconnectR232", "closeSerialPortIfOpen", "startSerial 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.linkUp ? "from T_commandQ1" : "from T_Connect");
        UsbHarness h;
        if (!c.linkUp) h.ups("answer off");
        h.connectAndPoll();
        h.setIni("Mscomm", "ComboPort", "3");
        const qsizetype rowsBefore = h.events().size();
        h.clock.advance(kPoll);
        EXPECT_EQ(h.serial.calls, c.serialCalls);
        // The mode stays Serial although the recorder reports a failed start: the USB link does
        // not take the UPS back.
        EXPECT_EQ(h.state.usbMode, LinkMode::Serial);
        EXPECT_FALSE(h.on("T_Connect"));
        EXPECT_FALSE(h.on("T_commandQ1"));
        EXPECT_FALSE(h.on("T_acfail"));
        EXPECT_EQ(h.events().size(), rowsBefore);  // the panel reset writes no row
        // A hand-over empties the label, where a link loss would show "0 V".
        EXPECT_EQ(h.label("InputLabel"), "");
        EXPECT_EQ(h.roadStops.last(), "LinkSwitched");
        EXPECT_TRUE(h.alarms.calls.contains("closeAlarmsOnLinkSwitch"));
        EXPECT_EQ(h.device->calls.last(), "CloseHandleDevice");
    }
}

// The harness starts on port 5. Each value here is read by a poll of its own and must neither call
// the serial side nor stop the polling.
TEST_F(UsbFixture, AComboPortBothLinksWouldClaimStaysOnUsb) {
    connectAndPoll();
    for (const char* value : {"15", "", "7"}) {
        setIni("Mscomm", "ComboPort", value);
        clock.advance(kPoll);
        EXPECT_TRUE(serial.calls.isEmpty()) << value;
        EXPECT_TRUE(on("T_commandQ1")) << value;
    }
}

// The special flag is looked at first: at 1 it turns T_Specialday on and T_Everyday off, whatever
// the other flag says. The every flag counts when special is 0.
TEST(UsbScheduleChecks, TheFlagsOfEveryPollSwitchTheChecksSpecialDatesFirst) {
    struct Case {
        const char *special, *every;
        bool everyBefore, specialBefore;
        bool everyAfter, specialAfter;
        bool upsAnswers;
    };
    // In the third case, flags 0 and 1 find T_Everyday off and T_Specialday on, and the poll swaps
    // them. With both flags empty, the special check stays on and the daily one off.
    const Case cases[] = {
        {"1", "1", true, false, false, true, true},
        {"1", "0", true, false, false, true, true},
        {"0", "1", false, true, true, false, true},
        {"0", "0", true, true, true, true, true},    // neither: both keep their state
        {"", "", false, true, false, true, true},
        {"1", "0", false, false, false, true, false},  // also after the fourth failed try
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "special " << c.special << " every " << c.every
                                        << (c.upsAnswers ? "" : " silent"));
        UsbHarness h;
        h.start();
        // Set by hand after the start, so that the poll below has a known state to change or to
        // keep.
        h.timer("T_Everyday")->setEnabled(c.everyBefore);
        h.timer("T_Specialday")->setEnabled(c.specialBefore);
        h.setIni("Schema", "SchemaSpecialShutFlag", c.special);
        h.setIni("Schema", "SchemaEveryShutFlag", c.every);
        if (!c.upsAnswers) h.ups("answer off");
        // For the silent UPS this interval also covers the four tries; the flags must be applied
        // although the poll fails.
        h.clock.advance(kPoll);
        EXPECT_EQ(h.on("T_Everyday"), c.everyAfter);
        EXPECT_EQ(h.on("T_Specialday"), c.specialAfter);
        EXPECT_EQ(h.timer("T_Everyday")->interval(), 100);
        EXPECT_EQ(h.timer("T_Specialday")->interval(), 100);
    }
}

TEST(UsbSettingsRead, ASettingSavedWhileAPollWaitsForItsReplyIsActedOnByTheNextPoll) {
    // A poll reads the settings once, as it begins. What is saved during its waits (the settings
    // window or a schedule editor used at that moment) belongs to the next poll, which must see it.
    struct Case {
        const char *section, *key, *value;
        std::function<bool(UsbHarness&)> actedOn;
    };
    const Case cases[] = {
        {"Schema", "SchemaSpecialShutFlag", "1",
         [](UsbHarness& h) { return h.on("T_Specialday") && !h.on("T_Everyday"); }},
        {"Mscomm", "ComboPort", "3",
         [](UsbHarness& h) {
             return h.state.usbMode == LinkMode::Serial && h.serial.calls.contains("startSerial 3");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << "=" << c.value);
        UsbHarness h;
        auto hooked = std::make_unique<HookedDevice>(h.clock);
        HookedDevice& dev = *hooked;
        h.device = std::move(hooked);
        h.connectAndPoll();
        ASSERT_FALSE(c.actedOn(h));

        // 100 ms into the wait for the next status reply.
        Timer save(h.clock, 100);
        QObject::connect(&save, &Timer::timeout, [&] {
            save.stop();
            h.setIni(c.section, c.key, c.value);
        });
        dev.onCommand = [&](qint32 command) {
            if (command != 1) return;
            dev.onCommand = nullptr;
            save.start();
        };
        h.clock.advance(kPoll);
        // The poll that was running must not have written an older value back over the saved one.
        ASSERT_EQ(h.ini(c.section, c.key), c.value);
        h.clock.advance(kPoll);
        EXPECT_TRUE(c.actedOn(h));
    }
}

TEST_F(UsbFixture, RecordingOnArmsTheSamplerWithTheIniInterval) {
    setIni("DataRecord", "HistoryZiLiao", "1");
    setIni("DataRecord", "HistoryTimerDelay", "5");
    connectAndPoll();
    EXPECT_TRUE(on("TimerRecord"));
    // The setting is in seconds, the timer in milliseconds: 5 becomes 5000.
    EXPECT_EQ(timer("TimerRecord")->interval(), 5000);
    const qsizetype rows = historyRows().size();
    // One full interval must bring at least one sampled row, known by the missing text before its
    // first bar.
    clock.advance(5000);
    EXPECT_GT(historyRows().size(), rows);
    EXPECT_TRUE(historyRows().last().startsWith("| 230V"));
}
