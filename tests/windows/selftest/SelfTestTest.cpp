// The self-tests: each kind sends its exact command over the link in use and writes its rows;
// the countdowns, how a test window ends, and the two cancels.

#include <QLineEdit>
#include <QTest>

#include "AlarmWindows.h"
#include "SelfTestFixture.h"
#include "SelfTestState.h"
#include "TimedTestPrompt.h"
#include "UpsCommand.h"
#include "UsbFixture.h"

using namespace lumora;
using namespace lumora::test;

namespace {

// Every countdown here is driven by hand on the virtual clock, so the tests count in these ticks.
// One tick takes one off the number a countdown window shows.
constexpr qint64 kTick = SelfTestWindow::kCountdownIntervalMs;

// Starts a timed test of these minutes through the prompt.
void startTimedTest(ControlCenterHarness& h, const QString& minutes) {
    // Opens the prompt, replaces the text of its box and presses Image5, the prompt's O K. The
    // click does nothing while MnuEspeTimeTest is disabled, so a caller that already has a test
    // running must enable that item first.
    h.click("MnuEspeTimeTest");
    auto* prompt = h.form().findChild<TimedTestPrompt*>("frmTestSpecialTime");
    // A fatal assertion leaves only this helper, not the test that called it, so callers check for
    // the window themselves before they use it.
    ASSERT_NE(prompt, nullptr);
    prompt->box()->setText(minutes);
    prompt->findChild<QToolButton*>("Image5")->click();
}

// Takes either the name of an item or "timed " followed by the text for the box. The prefix is six
// characters long, so mid(6) passes on the rest unchanged: "timed  42 " puts " 42 " with both its
// spaces into the box.
void startTest(ControlCenterHarness& h, const char* how) {
    if (QString::fromLatin1(how).startsWith("timed "))
        startTimedTest(h, QString::fromLatin1(how).mid(6));
    else
        h.click(how);
}

}  // namespace

// Runs every way of starting a test on both links and compares whole lists rather than looking for
// an entry, so a second command, a command on the other link or a doubled row fails as well.
TEST_F(ControlCenterFixture, EachSelfTestSendsItsCommandOnTheLinkInUseAndWritesItsRows) {
    struct Case {
        const char* start;
        LinkMode link;
        QString command;
        QString text;
        // Virtual milliseconds that pass inside the start call itself. Only the timed test over
        // USB uses any, 300; the other starts return at the same clock time.
        qint64 waited;
    };
    // The seconds in the text come from the whole minutes that were sent, not from what was typed:
    // "2.5" goes out as T03 and is logged as 3 * 60 = 180 seconds. Exponent notation is a number
    // too, so "1e1" gives T10 and 600 seconds.
    const Case cases[] = {
        {"MnuSelfTest", LinkMode::Usb, "CmdOutput 4", "Ups Selftest 10 Seconds", 0},
        {"selftest", LinkMode::Usb, "CmdOutput 4", "Ups Selftest 10 Seconds", 0},
        {"MnuTestLowVoltage", LinkMode::Usb, "CmdOutput 5", "Ups Selftest till battery low", 0},
        {"timed 5", LinkMode::Usb, "Cmdtest T05", "Ups Selftest 300 Seconds", 300},
        {"timed 12", LinkMode::Usb, "Cmdtest T12", "Ups Selftest 720 Seconds", 300},
        {"timed 2.5", LinkMode::Usb, "Cmdtest T03", "Ups Selftest 180 Seconds", 300},
        {"timed  42 ", LinkMode::Usb, "Cmdtest T42", "Ups Selftest 2520 Seconds", 300},
        {"timed 1e1", LinkMode::Serial, "serial T10\\r", "Ups Selftest 600 Seconds", 0},
        {"MnuSelfTest", LinkMode::Serial, "serial T\\r", "Ups Selftest 10 Seconds", 0},
        {"selftest", LinkMode::Serial, "serial T\\r", "Ups Selftest 10 Seconds", 0},
        {"MnuTestLowVoltage", LinkMode::Serial, "serial TL\\r", "Ups Selftest till battery low", 0},
        {"timed 5", LinkMode::Serial, "serial T05\\r", "Ups Selftest 300 Seconds", 0},
        {"timed 12", LinkMode::Serial, "serial T12\\r", "Ups Selftest 720 Seconds", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + (c.link == LinkMode::Usb ? " usb" : " serial"));
        // A new harness for each case starts with empty logs and its own clock. The window count
        // below walks all widgets of the application, so it also relies on the harness of the
        // previous case having left no loaded test window.
        ControlCenterHarness h;
        h.useLink(c.link);
        // Must be read before the start, because the wait under test happens inside that call.
        const qint64 before = h.clock.now();
        startTest(h, c.start);
        EXPECT_EQ(h.commandsSent(), QStringList{c.command});
        EXPECT_EQ(h.clock.now() - before, c.waited);
        EXPECT_EQ(h.events(), QStringList{c.text});
        EXPECT_EQ(h.historyStatuses(), QStringList{c.text});
        // Fatal, because first() on an empty list is not allowed.
        ASSERT_EQ(h.testWindows().size(), 1);
        EXPECT_TRUE(h.testWindows().first()->isVisible());
        // Start items off, cancel items on.
        for (const char* name : {"MnuSelfTest", "MnuTestLowVoltage", "MnuEspeTimeTest"})
            EXPECT_FALSE(h.enabled(name)) << name;
        EXPECT_TRUE(h.enabled("MnuCancelSelfTest"));
        EXPECT_TRUE(h.enabled("cancel_t"));
        // The tool-bar image goes off only when it was the one clicked. Starting the same
        // ten-second test from the menu leaves it enabled.
        EXPECT_EQ(h.enabled("selftest"), QString::fromLatin1(c.start) != "selftest");
    }
}

// The row holds the status, input voltage, output voltage, load, battery level, temperature and
// frequency, in that order. Values keep their leading blank and get their unit appended, so " 230"
// becomes " 230V", while the temperature "N/A" stays without a unit.
TEST_F(ControlCenterFixture, HistoryRowOfAStartTakesTheValuesOfTheLinkInUse) {
    useLink(LinkMode::Usb);
    state.usb.inputVoltage = " 230";
    state.usb.outputVoltage = " 229";
    state.usb.loadPercent = " 45";
    state.usb.batteryLevelText = "100 %";
    state.usb.frequency = " 50";
    state.usb.temperatureF = "N/A";
    click("MnuSelfTest");
    EXPECT_EQ(historyRows(),
              QStringList{"Ups Selftest 10 Seconds| 230V| 229V| 45%|100 %|N/A| 50Hz"});
}

TEST_F(ControlCenterFixture, TenSecondTestCountsDownInLabel2AndGivesTheItemsBack) {
    QPointer<SelfTestWindow> w = openedBy("MnuSelfTest");
    ASSERT_NE(w, nullptr);
    // Keeps the text of each tick in a list of its own, so the final text can still be read after
    // the window has closed.
    const auto shown = watchLabel(w, "Timer1", "Label2");
    // One millisecond short of the first tick: the label stays empty until then and does not show
    // the full ten.
    clock.advance(kTick - 1);
    EXPECT_EQ(labelOf(w, "Label2"), "");
    // The one millisecond completes the first tick and eight more follow. Those nine ticks take
    // the count from 10 to 1, with 9 as the first text shown.
    clock.advance(1 + 8 * kTick);
    EXPECT_EQ(shown->first(), "Leaving Time: 9 Seconds");
    EXPECT_EQ(shown->last(), "Leaving Time: 1 Seconds");
    EXPECT_FALSE(closed(w));
    clock.advance(kTick);
    EXPECT_TRUE(closed(w));
    EXPECT_EQ(shown->last(), "Leaving Time: 0 Seconds");
    // Compares with the absolute time, which works because the clock starts at zero and opening
    // the window took no time.
    EXPECT_EQ(clock.now(), 10 * kTick);
    for (const char* name : {"MnuSelfTest", "MnuTestLowVoltage", "MnuEspeTimeTest", "selftest"})
        EXPECT_TRUE(enabled(name)) << name;
    EXPECT_FALSE(enabled("MnuCancelSelfTest"));
    EXPECT_FALSE(enabled("cancel_t"));
}

TEST_F(ControlCenterFixture, TimedTestCountsItsMinutesDownAndEndsTheTimedRequest) {
    startTimedTest(*this, "5");
    // value(0) gives null for an empty list, which the assertion then reports.
    QPointer<SelfTestWindow> w = testWindows().value(0);
    ASSERT_NE(w, nullptr);
    const auto shown = watchLabel(w, "Timer3", "Label2");
    // The timed test runs in the one shared window, which has no owner.
    EXPECT_EQ(w->parentWidget(), nullptr);
    EXPECT_EQ(center().sharedTestWindow(), w.data());
    // The minutes are held as the two-digit text that goes into the command, so "5" has become
    // "05".
    EXPECT_EQ(center().selfTest().SelfTestMinutes, "05");
    EXPECT_TRUE(center().selfTest().TimedTestActive);
    // Taken after the start, so that the difference below covers the countdown alone.
    const qint64 started = clock.now();
    clock.advance(kTick);
    // This label has no blank after the colon, whereas the ten-second window writes "Leaving Time:
    // 9 Seconds".
    EXPECT_EQ(labelOf(w, "Label2"), "Leaving Time:299 Seconds");
    // With the tick before it this makes 299 of the 300 ticks, so one second is left and the
    // window must still be open.
    clock.advance(298 * kTick);
    EXPECT_EQ(labelOf(w, "Label2"), "Leaving Time:1 Seconds");
    EXPECT_FALSE(closed(w));
    clock.advance(kTick);
    EXPECT_TRUE(closed(w));
    // One text for each tick, the closing one included: 299 down to 0 makes 300.
    EXPECT_EQ(shown->size(), 300);
    EXPECT_EQ(shown->last(), "Leaving Time:0 Seconds");
    EXPECT_EQ(clock.now() - started, 300 * kTick);
    EXPECT_FALSE(center().selfTest().TimedTestActive);
    EXPECT_TRUE(enabled("MnuEspeTimeTest"));
}

// A unit takes a timed test only in whole minutes, "T01" to "T99" with its CR: it refuses "T2.5"
// and runs no test. Whatever the prompt lets through goes out as whole minutes, a fraction rounded
// up, and the rows and the countdown tell the minutes the UPS was asked for.
TEST(TimedSelfTest, WhatThePromptTakesGoesOutAsWholeMinutesAndTheRowsAndCountdownTellThem) {
    struct Case {
        const char* typed;
        const char* minutes;  // as the UPS gets them
        int seconds;
    };
    // Covers rounding up and both ends of the range. "1.01" becomes 2 minutes or 120 seconds,
    // "98.2" becomes 99 or 5940, "0" is raised to 1 and "100" is held at 99.
    const Case cases[] = {
        {"2.5", "03", 180}, {"1.5", "02", 120},  {"98.2", "99", 5940}, {"1.01", "02", 120},
        {"0", "01", 60},    {"100", "99", 5940}, {"7", "07", 420},     {"99", "99", 5940},
    };
    for (const Case& c : cases) {
        for (const LinkMode link : {LinkMode::Serial, LinkMode::Usb}) {
            SCOPED_TRACE(std::string(c.typed) + (link == LinkMode::Usb ? " usb" : " serial"));
            ControlCenterHarness h;
            h.useLink(link);
            // The device open, as the USB link leaves it: the unit reads what liborv.so sends.
            ASSERT_EQ(h.usb.hidHandle(h.usb.state().deviceKind).value, 1);
            h.click("MnuEspeTimeTest");
            auto* prompt = h.form().findChild<TimedTestPrompt*>("frmTestSpecialTime");
            ASSERT_NE(prompt, nullptr);
            // The text is typed key by key instead of being set at once, so the box also checks
            // each unfinished text on the way, such as "98." before "98.2". Those checks must not
            // spoil a value that is still being typed.
            prompt->box()->clear();
            QTest::keyClicks(prompt->box(), QString::fromLatin1(c.typed));
            prompt->findChild<QToolButton*>("Image5")->click();

            const QByteArray command = "T" + QByteArray(c.minutes);
            if (link == LinkMode::Serial) {
                EXPECT_EQ(h.serialPort.written(), QList<QByteArray>{command + "\r"});
                // Reads the sent bytes back with the simulator's own parser, so the test shows
                // that a unit understands the command and not just that the bytes match a literal.
                const sim::UpsCommand read = sim::parseCommandText(h.serialPort.written().value(0));
                EXPECT_EQ(read.kind, sim::CommandKind::TestMinutes);
                EXPECT_EQ(read.minutes, QByteArray(c.minutes).toDouble());
            } else {
                // Over USB the text carries no CR, unlike the bytes written to the serial port.
                EXPECT_EQ(h.usb.texts, QList<QByteArray>{command});
                // The unit took what liborv.so sent for it: its test runs.
                EXPECT_TRUE(h.usb.state().selfTest);
            }
            const QString text = QStringLiteral("Ups Selftest %1 Seconds").arg(c.seconds);
            EXPECT_EQ(h.events(), QStringList{text});
            EXPECT_EQ(h.historyStatuses(), QStringList{text});

            QPointer<SelfTestWindow> w = h.testWindows().value(0);
            ASSERT_NE(w, nullptr);
            h.clock.advance(kTick);
            EXPECT_EQ(ControlCenterHarness::labelOf(w, "Label2"),
                      QStringLiteral("Leaving Time:%1 Seconds").arg(c.seconds - 1));
            // Together with the tick above this is one tick short of the full count: for 60
            // seconds 1 + 58 = 59 ticks, with the window still open. The next tick closes it.
            h.clock.advance(qint64(c.seconds - 2) * kTick);
            EXPECT_FALSE(ControlCenterHarness::closed(w));
            h.clock.advance(kTick);
            EXPECT_TRUE(ControlCenterHarness::closed(w));
        }
    }
}

// While the timed window is loaded, a second O K in the prompt only brings it back to the front.
// The new minutes are neither sent nor logged, and the running countdown is not reset.
TEST_F(ControlCenterFixture, ShowingTheLoadedTimedWindowAgainStartsNothing) {
    startTimedTest(*this, "5");
    QPointer<SelfTestWindow> w = testWindows().value(0);
    w->findChild<QToolButton*>("Image5")->click();  // O K hides it
    EXPECT_FALSE(w->isVisible());
    // The countdown goes on while the window is hidden, so these ten ticks take it from 300 to
    // 290.
    clock.advance(10 * kTick);
    item("MnuEspeTimeTest")->setEnabled(true);  // as the next status reply with utility does
    startTimedTest(*this, "7");
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(testWindows().size(), 1);
    EXPECT_EQ(commandsSent().size(), 1);
    EXPECT_EQ(events().size(), 1);
    clock.advance(kTick);
    // 300 less the ten hidden ticks and this one is 289. A restart with 7 minutes would show 419
    // here.
    EXPECT_EQ(labelOf(w, "Label2"), "Leaving Time:289 Seconds");
}

// What zeroes the countdowns on USB: the status poll of the USB link, reached through the alarm
// windows' hook, as the program wires it.
class ForwardingAlarmWindows : public AlarmWindows {
public:
    // Holds only a reference, so the control center must outlive this object.
    explicit ForwardingAlarmWindows(ControlCenter& center) : center_(center) {}
    void selfTestNotRunning() override { center_.selfTestNotRunning(); }

private:
    ControlCenter& center_;
};

TEST(SelfTestOnUsbLink, TestWindowEndsAtTheFirstTickAfterThePollReportsNoTestRunning) {
    for (const char* start : {"MnuSelfTest", "timed 5"}) {
        SCOPED_TRACE(start);
        UsbHarness h;
        ShutdownRoad road(h.context);
        // There is no serial port in this test; everything goes over the USB device of the
        // harness.
        ControlCenter* center =
            installControlCenter(h.form(), h.context, road, h.device.get(), nullptr);
        ForwardingAlarmWindows forward(*center);
        h.context.alarms = &forward;
        h.connectAndPoll();
        ASSERT_TRUE(h.state.usb.upsConnected);
        // Triggering a disabled item does nothing, so the test could not start without this.
        ASSERT_TRUE(h.form().action("MnuSelfTest")->isEnabled());

        if (QString::fromLatin1(start) == "MnuSelfTest") {
            h.form().action("MnuSelfTest")->trigger();
        } else {
            h.form().action("MnuEspeTimeTest")->trigger();
            auto* prompt = h.form().findChild<TimedTestPrompt*>("frmTestSpecialTime");
            prompt->box()->setText("5");
            prompt->findChild<QToolButton*>("Image5")->click();
        }
        ASSERT_TRUE(h.device->state().selfTest);  // the UPS runs the test it was sent
        // UsbHarness has no helper for finding test windows, so all widgets of the application are
        // searched. A search below the main form would miss the timed window, which has no parent.
        QPointer<SelfTestWindow> w;
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* t = qobject_cast<SelfTestWindow*>(widget); t && !t->isUnloaded()) w = t;
        ASSERT_NE(w, nullptr);

        // Polls that see the test running leave the countdown alone.
        h.clock.advance(UsbLink::kPollIntervalMs);
        EXPECT_FALSE(ControlCenterHarness::closed(w));
        h.ups("selftest off");
        const qint64 offAt = h.clock.now();
        // Steps of 10 ms fix the moment of closing closely enough for the limit below, and the
        // 20000 ms bound stops the loop if the window never closes. The ten-second count still has
        // about six seconds to run at this point, so ending by itself would come too late for that
        // limit.
        while (!ControlCenterHarness::closed(w) && h.clock.now() < offAt + 20000)
            h.clock.advance(10);
        EXPECT_TRUE(ControlCenterHarness::closed(w));
        // The next poll (within 4 s) zeroes the countdown; the next countdown tick ends it.
        EXPECT_LE(h.clock.now() - offAt, UsbLink::kPollIntervalMs + kTick);
        EXPECT_TRUE(h.form().action("MnuSelfTest")->isEnabled());
        // The forwarder is destroyed before the harness, which was declared first. Clearing the
        // pointer keeps the context from holding a dangling one while the harness is torn down.
        h.context.alarms = nullptr;
    }
}

// Reporting that no test runs only zeroes the count and leaves the closing to the next tick. Three
// ticks bring 10 down to 7, the call sets 0, and the fourth tick subtracts once more, hence the -1
// in the last text.
TEST_F(ControlCenterFixture, StatusReplyWithoutTestEndsTheCountdownsAtTheirNextTick) {
    useLink(LinkMode::Usb);
    QPointer<SelfTestWindow> w = openedBy("MnuSelfTest");
    const auto shown = watchLabel(w, "Timer1", "Label2");
    clock.advance(3 * kTick);
    center().selfTestNotRunning();
    EXPECT_FALSE(closed(w));
    clock.advance(kTick);
    EXPECT_TRUE(closed(w));
    EXPECT_EQ(shown->last(), "Leaving Time: -1 Seconds");
}

TEST_F(ControlCenterFixture, MenuCancelSendsTheCancelAndClosesOnlyTheTimedWindow) {
    for (LinkMode link : {LinkMode::Usb, LinkMode::Serial}) {
        ControlCenterHarness h;
        h.useLink(link);
        QPointer<SelfTestWindow> ten = h.openedBy("MnuSelfTest");
        // The first start disabled the start items, and a click on a disabled item is ignored.
        // Enabling it by hand lets both windows be open at once.
        h.item("MnuEspeTimeTest")->setEnabled(true);
        startTimedTest(h, "5");
        QPointer<SelfTestWindow> timed = h.center().sharedTestWindow();
        ASSERT_NE(timed, nullptr);
        h.clock.advance(2 * kTick);

        h.click("MnuCancelSelfTest");
        const QString cancel = link == LinkMode::Usb ? "CmdOutput 7" : "serial CT\\r";
        EXPECT_EQ(h.commandsSent().last(), cancel);
        EXPECT_EQ(h.events().last(), "Cancel Ups Selftest");
        // The menu cancel is logged as an event but adds no history row, on either link.
        EXPECT_EQ(h.historyStatuses().size(), 2);  // the two starts only
        EXPECT_FALSE(h.center().selfTest().TimedTestActive);
        EXPECT_TRUE(ControlCenterHarness::closed(timed));
        EXPECT_FALSE(ControlCenterHarness::closed(ten));
        for (const char* name : {"MnuSelfTest", "MnuTestLowVoltage", "MnuEspeTimeTest"})
            EXPECT_TRUE(h.enabled(name)) << name;
        EXPECT_FALSE(h.enabled("MnuCancelSelfTest"));
        EXPECT_FALSE(h.enabled("cancel_t"));
        // The ten-second window ends with its own count.
        h.clock.advance(7 * kTick);
        // The two ticks before the cancel and seven after it make nine, so the ten-second window
        // is still counting. Over USB it is a further 300 ms ahead because of the timed start,
        // which does not change the tick in which it closes.
        EXPECT_FALSE(ControlCenterHarness::closed(ten));
        h.clock.advance(kTick);
        EXPECT_TRUE(ControlCenterHarness::closed(ten));
    }
}

// On USB this cancel works through the countdown: the ten-second window closes at its next tick.
// The till-low window has no countdown to run out, so it stays open even a minute later.
TEST_F(ControlCenterFixture, ToolBarCancelOnUsbEndsTheCountdownsButNotTheTillLowTest) {
    useLink(LinkMode::Usb);
    QPointer<SelfTestWindow> tillLow = openedBy("MnuTestLowVoltage");
    item("MnuSelfTest")->setEnabled(true);
    QPointer<SelfTestWindow> ten = openedBy("MnuSelfTest");
    ASSERT_NE(ten, tillLow);
    clock.advance(2 * kTick);

    click("cancel_t");
    EXPECT_EQ(commandsSent().last(), "CmdOutput 7");
    EXPECT_EQ(events().last(), "Cancel Ups Selftest");
    // Only the two starts have history rows; over USB the cancel adds none.
    EXPECT_EQ(historyStatuses().size(), 2);
    clock.advance(kTick);
    EXPECT_TRUE(closed(ten));
    clock.advance(60000);
    EXPECT_FALSE(closed(tillLow));
}

// On the serial link the cancel raises SelfTestCancelled and the open windows react to it at their
// own timers. The harness uses the serial link unless told otherwise, so no link is chosen here.
TEST_F(ControlCenterFixture, ToolBarCancelOnSerialClosesEveryTestWindowAndWritesBothRows) {
    QPointer<SelfTestWindow> tillLow = openedBy("MnuTestLowVoltage");
    item("MnuSelfTest")->setEnabled(true);
    QPointer<SelfTestWindow> ten = openedBy("MnuSelfTest");
    clock.advance(2 * kTick);

    click("cancel_t");
    EXPECT_EQ(commandsSent().last(), "serial CT\\r");
    EXPECT_EQ(events().last(), "Cancel Ups Selftest");
    // Unlike the other cancels, this one writes a history row as well as the event.
    EXPECT_EQ(historyStatuses().last(), "Cancel Ups Selftest");
    EXPECT_TRUE(center().selfTest().SelfTestCancelled);
    // The till-low window looks for the flag at this interval, while the ten-second window closes
    // at its countdown tick. The order of the two advances follows from that.
    clock.advance(SelfTestWindow::kCancelWatchIntervalMs);
    EXPECT_TRUE(closed(tillLow));
    clock.advance(kTick);
    EXPECT_TRUE(closed(ten));
    // The flag must be down again once the windows have gone, or it would carry over to a later
    // test.
    EXPECT_FALSE(center().selfTest().SelfTestCancelled);
}

// A serial tool-bar cancel given while no test window was open (cancel_t is also enabled by the
// manual shutdown) does not end the next test at once.
TEST_F(ControlCenterFixture, StaleSerialCancelDoesNotEndTheNextTest) {
    // No test has enabled the image yet, and a click on a disabled button does nothing.
    image("cancel_t")->setEnabled(true);
    click("cancel_t");
    // With no window open to react to it, the flag stays up. This is the state the next start has
    // to cope with.
    ASSERT_TRUE(center().selfTest().SelfTestCancelled);
    QPointer<SelfTestWindow> tillLow = openedBy("MnuTestLowVoltage");
    item("MnuSelfTest")->setEnabled(true);
    QPointer<SelfTestWindow> ten = openedBy("MnuSelfTest");
    ASSERT_TRUE(tillLow && ten);
    // Nine ticks are long enough for both the cancel watch and the countdown tick to have acted on
    // a leftover flag. Both windows being open shows that it no longer counts.
    clock.advance(9 * kTick);
    EXPECT_FALSE(closed(tillLow));
    EXPECT_FALSE(closed(ten));
    clock.advance(kTick);
    EXPECT_TRUE(closed(ten));
    EXPECT_FALSE(closed(tillLow));
}

// Two ten-second windows share one countdown; only the one that started it last subtracts, so
// the test that was started again still lasts its ten seconds.
TEST_F(ControlCenterFixture, TwoTestWindowsDoNotBothCountOneCountdownDown) {
    // The first window brings the shared count from 10 to 7, then the second start sets it back to
    // 10.
    QPointer<SelfTestWindow> first = openedBy("MnuSelfTest");
    clock.advance(3000);
    item("MnuSelfTest")->setEnabled(true);
    QPointer<SelfTestWindow> second = openedBy("MnuSelfTest");
    ASSERT_NE(first, second);
    const qint64 restarted = clock.now();

    clock.advance(9 * kTick);
    // Nine ticks after the restart exactly one second is left. If both windows subtracted, the
    // count would have run out after about five ticks.
    EXPECT_EQ(center().selfTest().TestSecondsLeft, 1);
    EXPECT_FALSE(closed(first));
    EXPECT_FALSE(closed(second));
    clock.advance(kTick);
    EXPECT_TRUE(closed(second));
    // The first window does not count any more but still checks the shared value, so it closes at
    // its own next tick after the count has run out.
    clock.advance(kTick);
    EXPECT_TRUE(closed(first));
    EXPECT_LE(clock.now() - restarted, 11 * kTick);
}

// A command that cannot go out (no library, port closed) is skipped; the rows are still written
// and the countdown runs to its end.
TEST_F(ControlCenterFixture, WithTheLinkDownTheRowsAreWrittenAndTheCountdownRuns) {
    for (LinkMode link : {LinkMode::Usb, LinkMode::Serial}) {
        ControlCenterHarness h;
        h.useLink(link);
        // Both links are taken down in each pass, so neither one could carry the command in place
        // of the other.
        h.usb.libraryMissing = true;
        h.serialPort.close();
        QPointer<SelfTestWindow> w = h.openedBy("MnuSelfTest");
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(h.serialPort.written().isEmpty());
        EXPECT_EQ(h.events(), QStringList{"Ups Selftest 10 Seconds"});
        EXPECT_EQ(h.historyStatuses(), QStringList{"Ups Selftest 10 Seconds"});
        h.clock.advance(9 * kTick);
        EXPECT_FALSE(ControlCenterHarness::closed(w));
        h.clock.advance(kTick);
        EXPECT_TRUE(ControlCenterHarness::closed(w));
    }
}

// Both countdown windows: no frame, no task-bar button, on top, lavender, a blinking icon.
TEST_F(ControlCenterFixture, CountdownWindowsShareTheirLook) {
    QList<QWidget*> windows;
    windows << openedBy("MnuSelfTest");
    click("MnuShutSystem");
    windows << shutdownWindow();
    // Both windows are checked through QWidget, since the test needs only their flags, palette and
    // icon.
    for (QWidget* w : windows) {
        ASSERT_NE(w, nullptr);
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_TRUE(w->windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_EQ(w->windowType(), Qt::Tool);
        EXPECT_EQ(w->palette().color(QPalette::Window), QColor(192, 192, 255));
        QLabel* icon = w->findChild<QLabel*>("Image2");
        // The phase of the blinking is not assumed. The state is read for each window just before
        // its check, because checking the first window has already moved the shared clock by a
        // second. The icon must then flip after 500 ms and be back after 1000 ms.
        const bool shownAtStart = !icon->isHidden();
        clock.advance(500);
        EXPECT_NE(!icon->isHidden(), shownAtStart);
        clock.advance(500);
        EXPECT_EQ(!icon->isHidden(), shownAtStart);
    }
}
