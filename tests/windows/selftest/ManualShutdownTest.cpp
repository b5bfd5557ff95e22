// The manual shutdown: ten seconds of countdown, then the shutdown road with the manual command;
// the window's Cancel and the menu's "Cancel Shutdown System" under both orders of the window's
// two timers.

#include "IniFile.h"
#include "SelfTestFixture.h"

using namespace lumora;
using namespace lumora::test;

namespace {

QString countdownText(QPointer<SystemShutDownWindow> w) {
    return ControlCenterHarness::labelOf(w, "LblSystemShutDown");
}

}  // namespace

TEST_F(ControlCenterFixture, ManualShutdownCountsTenSecondsThenEntersTheRoadWithTheManualCommand) {
    struct Case {
        LinkMode link;
        QByteArray command;
    };
    for (const Case& c : {Case{LinkMode::Serial, QByteArray("S02R9999\r")},
                          Case{LinkMode::Usb, QByteArray("SK02R9999")}}) {
        ControlCenterHarness h;
        h.setIni("AlarmMessage", "BefoShutDownTime", "120");
        h.setIni("Schema", "ShutDown", "1");  // left over: must not count as the closer's report
        h.useLink(c.link);
        h.click("MnuShutSystem");
        QPointer<SystemShutDownWindow> w = h.shutdownWindow();
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(countdownText(w), "System ShutDown After 10 Seconds");
        EXPECT_FALSE(h.enabled("MnuShutSystem"));
        EXPECT_FALSE(h.enabled("shut"));
        EXPECT_TRUE(h.enabled("MnuCancelShutDown"));
        EXPECT_TRUE(h.enabled("cancel_t"));

        const auto shown = ControlCenterHarness::watchLabel(w, "Timer2", "LblSystemShutDown");
        h.clock.advance(9999);
        EXPECT_EQ(shown->size(), 9);
        EXPECT_FALSE(closed(w));
        EXPECT_FALSE(h.road().isPending());
        EXPECT_TRUE(h.launcher.started.isEmpty());

        h.clock.advance(1);
        QStringList counts;
        for (const QString& text : *shown) counts << text.section(u' ', 3, 3);
        EXPECT_EQ(counts, QStringList({"9", "8", "7", "6", "5", "4", "3", "2", "1", "0"}));
        EXPECT_EQ(shown->last(), "System ShutDown After 0 Seconds");
        EXPECT_TRUE(closed(w));
        EXPECT_EQ(h.road().command(), c.command);
        EXPECT_EQ(h.road().stage(), ShutdownRoad::Stage::WaitingForCloser);
        EXPECT_TRUE(h.road().shutdownTimer().isEnabled());
        EXPECT_EQ(h.launcher.started, QStringList{h.road().closerPath()});
        EXPECT_EQ(h.ini("Schema", "ShutDown"), "0");
        // The shutdown goes on: nothing offers to cancel it any more.
        EXPECT_FALSE(h.enabled("MnuCancelShutDown"));
        h.click("MnuCancelShutDown");
        EXPECT_TRUE(h.road().isPending());
        EXPECT_FALSE(h.enabled("MnuShutSystem"));
        EXPECT_FALSE(h.enabled("shut"));
        // The manual road writes no records of its own.
        EXPECT_TRUE(h.events().isEmpty());
    }
}

TEST_F(ControlCenterFixture, CancelButtonClosesTheCountdownAtOnceAndAllowsANewOne) {
    click("shut");
    QPointer<SystemShutDownWindow> w = shutdownWindow();
    ASSERT_NE(w, nullptr);
    clock.advance(4300);
    w->findChild<QToolButton*>("Image4")->click();
    EXPECT_TRUE(closed(w));
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(enabled("MnuShutSystem"));
    EXPECT_TRUE(enabled("shut"));
    EXPECT_FALSE(enabled("MnuCancelShutDown"));

    clock.advance(20000);
    EXPECT_FALSE(road().isPending());
    EXPECT_TRUE(launcher.started.isEmpty());

    // The cancel left nothing behind: a new countdown runs its full ten seconds.
    click("shut");
    ASSERT_NE(shutdownWindow(), nullptr);
    clock.advance(9999);
    EXPECT_FALSE(road().isPending());
    clock.advance(1);
    EXPECT_TRUE(road().isPending());
}

// The menu cancel lifts the count to 11. The blink timer (every 500 ms) then sees the cancel and
// lifts it to 20, and the next countdown tick brings it to 19 and closes the window. A countdown
// tick that comes before the blink tick only brings it from 11 to 10; the end is never reached.
TEST_F(ControlCenterFixture, MenuCancelStopsTheCountdownUnderBothTickOrders) {
    struct Case {
        const char* name;
        bool countdownTickFirst;
        bool hiddenByOk;
        QStringList shownAfterCancel;
    };
    const Case cases[] = {
        {"blink first, count showing 1", false, false, {"19"}},
        {"blink first, hidden by O K", false, true, {"19"}},
        {"countdown first, count showing 1", true, false, {"10", "19"}},
        {"countdown first, hidden by O K", true, true, {"10", "19"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControlCenterHarness h;
        const qint64 openedAt = h.clock.now();
        h.click("MnuShutSystem");
        QPointer<SystemShutDownWindow> w = h.shutdownWindow();
        ASSERT_NE(w, nullptr);
        if (c.hiddenByOk) {
            w->findChild<QToolButton*>("Image3")->click();
            EXPECT_FALSE(w->isVisible());
        }
        h.clock.advance(9000);
        ASSERT_EQ(countdownText(w), "System ShutDown After 1 Seconds");

        qint64 cancelledAt = 0;
        if (c.countdownTickFirst) {
            // The cancel arrives right after the blink tick of the moment at which the countdown
            // tick would end the count: that countdown tick comes before the next blink tick.
            QObject::connect(ControlCenterHarness::timerOf(w, "Timer1"), &Timer::timeout, w,
                             [&h, &cancelledAt, openedAt] {
                                 if (cancelledAt == 0 && h.clock.now() == openedAt + 10000) {
                                     cancelledAt = h.clock.now();
                                     h.click("MnuCancelShutDown");
                                 }
                             });
        } else {
            h.clock.advance(200);
            cancelledAt = h.clock.now();
            h.click("MnuCancelShutDown");
        }
        const auto seen = ControlCenterHarness::watchLabel(w, "Timer2", "LblSystemShutDown");
        while (!closed(w) && h.clock.now() < openedAt + 20000) h.clock.advance(100);
        EXPECT_TRUE(closed(w));
        EXPECT_TRUE(h.enabled("MnuShutSystem"));
        EXPECT_TRUE(h.enabled("shut"));
        QStringList shown;
        for (const QString& text : *seen) shown << text.section(u' ', 3, 3);
        EXPECT_EQ(shown, c.shownAfterCancel);
        EXPECT_GT(cancelledAt, 0);
        EXPECT_LE(h.clock.now() - cancelledAt, 2000);
        h.clock.advance(10000);
        EXPECT_FALSE(h.road().isPending());
        EXPECT_TRUE(h.launcher.started.isEmpty());
        EXPECT_FALSE(h.enabled("MnuCancelShutDown"));
    }
}

// A new countdown opened while the cancelled one is still closing counts its own ten seconds:
// the closing window neither cancels it nor counts it down.
TEST_F(ControlCenterFixture, NewCountdownIsNotTouchedByTheWindowStillClosingAfterAMenuCancel) {
    click("MnuShutSystem");
    QPointer<SystemShutDownWindow> first = shutdownWindow();
    clock.advance(3100);
    click("MnuCancelShutDown");
    ASSERT_FALSE(closed(first));
    click("shut");
    QPointer<SystemShutDownWindow> second = shutdownWindow();
    ASSERT_NE(second, first);

    clock.advance(2000);
    EXPECT_TRUE(closed(first));
    EXPECT_FALSE(closed(second));
    EXPECT_TRUE(enabled("MnuCancelShutDown"));
    clock.advance(7999);
    EXPECT_FALSE(road().isPending());
    clock.advance(1);
    EXPECT_TRUE(closed(second));
    EXPECT_TRUE(road().isPending());
}
