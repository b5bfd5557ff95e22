#include "ScheduleChecks.h"
#include "ScheduleWarningWindow.h"
#include "SerialFixture.h"
#include "SerialShutdownCommandSender.h"
#include "ShutdownRoad.h"

namespace lumora::test {
namespace {

// Both links on one main window with the real schedule checks, on Wednesday 11 March at 12:00.
class ScheduleLinkHarness : public SerialHarness {
public:
    ScheduleLinkHarness() {
        clock.setWallTime(QDateTime(QDate(2026, 3, 11), QTime(12, 0, 0)));
        setIni("AlarmMessage", "ShutTimeMessage", "1");
        links();
        checks = installScheduleChecks(form(), context, road);
    }
    QString at(int secondsFromNow) const {
        return clock.wallNow().time().addSecs(secondsFromNow).toString("HH:mm:ss");
    }
    // The weekly plan was on; today's special entry (later in the day) and the change of link are
    // saved together, so the old link evaluates the flags no more.
    void saveSpecialDayAndLink(const char* comboPort) {
        setIni("Schema", "SchemaSpecialShutFlag", "1");
        setIni("Schema", "SchemaSpecialShutFlag1", "1");
        setIni("Schema", "SchemaSpecialShutYear1", "2026-03-11");
        setIni("Schema", "SchemaSpecialShutTime1", at(3600));
        setIni("Schema", "SchemaEveryShutTime3", at(120));
        setIni("Mscomm", "ComboPort", comboPort);
    }

    ShutdownRoad road{context};
    ScheduleChecks* checks = nullptr;
};

TEST(ScheduleLinkSwitch, TheOldLinksChecksStopAtAChangeOfLink) {
    struct Case {
        const char* from;
        const char* comboPortBefore;
        const char* comboPortAfter;
        const char* weeklyOfOldLink;
        const char* specialOfOldLink;
    };
    for (const Case c : {Case{"serial", "1", "5", "SchemaEveryTime", "SchemaSpecialTime"},
                         Case{"USB", "5", "2", "T_Everyday", "T_Specialday"}}) {
        SCOPED_TRACE(c.from);
        ScheduleLinkHarness h;
        h.setIni("Mscomm", "ComboPort", c.comboPortBefore);
        h.setIni("Schema", "SchemaEveryShutFlag", "1");
        h.setIni("Schema", "SchemaEveryShutFlag3", "1");
        h.setIni("Schema", "SchemaEveryShutTime3", "23:00:00");
        h.connectAndPoll();
        ASSERT_TRUE(h.on(c.weeklyOfOldLink));
        const LinkMode before = h.state.usbMode;

        h.saveSpecialDayAndLink(c.comboPortAfter);
        ASSERT_TRUE(h.runUntil([&] { return h.state.usbMode != before; }));
        EXPECT_FALSE(h.on(c.weeklyOfOldLink));
        EXPECT_FALSE(h.on(c.specialOfOldLink));

        // The special entry wins today: the weekly time passes without a warning or a shutdown.
        h.clock.advance(180'000);
        EXPECT_FALSE(h.checks->warning());
        EXPECT_FALSE(h.events().contains(ScheduleWarningWindow::kWarningEvent));
        EXPECT_FALSE(h.road.isPending());
    }
}

TEST(ScheduleOnTheSerialLink, TheUpsGetsTheMinutesUntilTheNextMorningsRestart) {
    ScheduleLinkHarness h;
    SerialShutdownCommandSender sender(h.serial());
    h.road.setCommandSender(LinkMode::Serial, &sender);
    h.clock.setWallTime(QDateTime(QDate(2026, 3, 11), QTime(21, 58, 30)));
    h.setIni("Schema", "SchemaEveryShutFlag", "1");
    h.setIni("Schema", "SchemaEveryShutFlag3", "1");
    h.setIni("Schema", "SchemaEveryShutTime3", "22:00:00");
    h.setIni("Schema", "SchemaEveryRebootFlag3", "1");
    h.setIni("Schema", "SchemaEveryRebootTime3", "07:00:00");
    h.connectAndPoll();
    ASSERT_TRUE(h.runUntil([&] { return h.road.isPending(); }, 120'000));
    h.setIni("Schema", "ShutDown", "1");  // the closer is done
    h.clock.advance(200);
    EXPECT_TRUE(h.port.written().contains(QByteArray("S02R0540\r")));
    EXPECT_EQ(h.power.powerOffs, 1);
}

}  // namespace
}  // namespace lumora::test
