#include <gtest/gtest.h>

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <csignal>

#include "RoadRecorders.h"
#include "ShutdownRoad.h"
#include "VirtualClock.h"

namespace lumora::test {
namespace {

const QByteArray kFirst = "S02\r     ";
const QByteArray kSecond = "S02R9999\r";

LinkCommands onBothLinks(const QByteArray& command) {
    return {command, command};
}

// The text of every event row, oldest first.
QStringList eventsOf(const RecordStores& records) {
    QStringList out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "road-events");
        db.setDatabaseName(records.eventFile());
        if (db.open()) {
            QSqlQuery q(db);
            q.exec("SELECT EventLine FROM record ORDER BY rowid");
            // The stamp and four blanks stand before the text.
            while (q.next()) out << q.value(0).toString().mid(23);
        }
    }
    QSqlDatabase::removeDatabase("road-events");
    return out;
}

// Remembers, for each closer start, the report key and the state of T_Shutdown at that moment;
// endProgram(i) plays the end of the i-th closer.
class ObservingLauncher : public RecordingProcessLauncher {
public:
    ProgramId startDetached(const QString& program, const QStringList& arguments,
                            EndedHandler onEnded) override {
        if (observe) observe();
        return RecordingProcessLauncher::startDetached(program, arguments, onEnded);
    }
    std::function<void()> observe;
};

// The road on the virtual clock.
class ShutdownRoadTest : public ::testing::Test,
                         public RoadServices<VirtualClock, ObservingLauncher> {
protected:
    ShutdownRoadTest() { closer.watching = true; }
    // The closer's finish: its report, written last, and then its end.
    void closerReports() {
        setIni("Schema", "ShutDown", "1");
        if (!closer.started.isEmpty()) closer.endProgram(closer.started.size() - 1);
    }
    QByteArrayList allSent() const { return usb.sent + serial.sent; }

    QStringList events() const { return eventsOf(records); }
};

class ShutdownRoadOnEachLink : public ShutdownRoadTest,
                               public ::testing::WithParamInterface<LinkMode> {};

TEST_P(ShutdownRoadOnEachLink, WalksFromCountdownEndToOnePowerOff) {
    state.usbMode = GetParam();
    RecordingCommandSender& link = GetParam() == LinkMode::Usb ? usb : serial;
    RecordingCommandSender& other = GetParam() == LinkMode::Usb ? serial : usb;
    setIni("Schema", "ShutDown", "0");
    QString keyAtStart;
    bool timerOnAtStart = false;
    closer.observe = [&] {
        keyAtStart = ini("Schema", "ShutDown");
        timerOnAtStart = road.shutdownTimer().isEnabled();
    };

    road.begin(onBothLinks(kFirst));
    ASSERT_EQ(closer.started, QStringList{QDir(dir.path()).absoluteFilePath("close")});
    EXPECT_EQ(keyAtStart, "0");
    EXPECT_TRUE(timerOnAtStart);  // on before the closer can report
    EXPECT_EQ(road.shutdownTimer().objectName(), "T_Shutdown");
    EXPECT_EQ(road.shutdownTimer().interval(), 100);

    clock.advance(30000);
    EXPECT_TRUE(allSent().isEmpty());
    EXPECT_EQ(powerControl.requests, 0);

    closerReports();
    clock.advance(100);  // acted on at the next tick
    EXPECT_EQ(link.sent, QByteArrayList{kFirst});
    EXPECT_TRUE(other.sent.isEmpty());
    EXPECT_EQ(ini("Schema", "ShutDown"), "0");
    EXPECT_EQ(powerControl.requests, 1);
    EXPECT_EQ(road.stage(), ShutdownRoad::Stage::PowerOffRequested);

    clock.advance(200000);
    EXPECT_EQ(link.sent.size(), 1);
    EXPECT_EQ(powerControl.requests, 1);
    EXPECT_EQ(road.closerStartCount(), 1);
    EXPECT_TRUE(events().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Links, ShutdownRoadOnEachLink,
                         ::testing::Values(LinkMode::Usb, LinkMode::Serial), [](const auto& info) {
                             return std::string(info.param == LinkMode::Usb ? "Usb" : "Serial");
                         });

TEST_F(ShutdownRoadTest, EmitsCountdownEndedForEveryCountdownEnd) {
    int ended = 0;
    QObject::connect(&road, &ShutdownRoad::countdownEnded, [&] { ++ended; });
    road.begin(onBothLinks(kFirst));
    road.begin(onBothLinks(kSecond));
    EXPECT_EQ(ended, 2);
}

TEST_F(ShutdownRoadTest, ReportLeftByAnEarlierRoadIsNotTaken) {
    closerReports();  // an old "1" that nobody consumed
    road.begin(onBothLinks(kFirst));
    clock.advance(5000);
    EXPECT_TRUE(allSent().isEmpty());
    EXPECT_EQ(powerControl.requests, 0);
    EXPECT_TRUE(road.isPending());

    closerReports();
    clock.advance(100);
    EXPECT_EQ(allSent(), QByteArrayList{kFirst});
}

TEST_F(ShutdownRoadTest, ReportIsNotTrustedUntilItCouldBeCleared) {
    closerReports();
    // A directory in the way of the INI's temporary file makes every write fail (even as root).
    ASSERT_TRUE(QDir(dir.path()).mkdir("UpsConfigure.ini.tmp"));
    road.begin(onBothLinks(kFirst));
    clock.advance(5000);
    EXPECT_TRUE(allSent().isEmpty());
    EXPECT_EQ(ini("Schema", "ShutDown"), "1");

    ASSERT_TRUE(QDir(dir.path()).rmdir("UpsConfigure.ini.tmp"));
    clock.advance(100);
    EXPECT_EQ(ini("Schema", "ShutDown"), "0");
    EXPECT_TRUE(allSent().isEmpty());
    closerReports();
    clock.advance(100);
    EXPECT_EQ(allSent(), QByteArrayList{kFirst});
}

TEST_F(ShutdownRoadTest, LaterCountdownEndOnlyReplacesTheCommand) {
    road.begin(onBothLinks(kFirst));
    clock.advance(2000);
    road.begin(onBothLinks(kSecond));
    EXPECT_EQ(closer.started.size(), 1);
    EXPECT_EQ(road.closerStartCount(), 1);
    EXPECT_EQ(road.command(), kSecond);

    closerReports();
    clock.advance(100);
    EXPECT_EQ(allSent(), QByteArrayList{kSecond});
    EXPECT_EQ(powerControl.requests, 1);
}

// Once the command has gone to the UPS, a countdown that ends later starts nothing: no closer,
// no second command, no second power-off, and the command sent stays the one stored.
TEST_F(ShutdownRoadTest, CountdownEndAfterTheCommandWentOutChangesNothing) {
    road.begin(onBothLinks(kFirst));
    closerReports();
    clock.advance(100);
    ASSERT_EQ(powerControl.requests, 1);
    ASSERT_EQ(road.stage(), ShutdownRoad::Stage::PowerOffRequested);

    road.begin(onBothLinks(kSecond));
    closerReports();
    clock.advance(200000);
    EXPECT_EQ(closer.started.size(), 1);
    EXPECT_EQ(allSent(), QByteArrayList{kFirst});
    EXPECT_EQ(powerControl.requests, 1);
    EXPECT_EQ(road.command(), kFirst);
    EXPECT_EQ(ini("Schema", "ShutDown"), "1");  // not consumed: no road is waiting for it
}

TEST_F(ShutdownRoadTest, MissingCloserGoesOnAtOnceWithItsRow) {
    closer.result = false;
    road.begin(onBothLinks(kFirst));
    EXPECT_EQ(allSent(), QByteArrayList{kFirst});
    EXPECT_EQ(powerControl.requests, 1);
    EXPECT_EQ(events(), QStringList{"Closer could not be started"});
}

// A closer still at work after the bound is asked to end, and ended after 2 s if it does not,
// before the command goes out: it must not go on typing into the applications meanwhile.
TEST_F(ShutdownRoadTest, SilentCloserIsEndedAfter150SecondsBeforeTheCommandGoesOut) {
    struct Case {
        const char* name;
        bool endsOnTerm;
        qint64 sentAt;
        QList<int> signalsSent;
    };
    const Case cases[] = {{"it ends when asked", true, 150000, {SIGTERM}},
                          {"it has to be killed", false, 152000, {SIGTERM, SIGKILL}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoadServices<VirtualClock, RecordingProcessLauncher> r;
        r.closer.watching = true;
        qint64 sentAt = -1;
        bool closerEndedAtSend = false;
        r.serial.onSend = [&] {
            sentAt = r.clock.now();
            closerEndedAtSend = r.closer.ended.value(0);
        };
        r.closer.onSignal = [&](qsizetype index, int signal) {
            if (signal == SIGKILL || (signal == SIGTERM && c.endsOnTerm)) r.closer.endProgram(index);
        };
        r.road.begin(onBothLinks(kFirst));
        r.clock.advance(149900);
        EXPECT_TRUE(r.closer.signalsSent.isEmpty());
        EXPECT_EQ(sentAt, -1);

        r.clock.advance(5000);
        QList<int> sent;
        for (const auto& s : r.closer.signalsSent) sent << s.second;
        EXPECT_EQ(sent, c.signalsSent);
        EXPECT_EQ(sentAt, c.sentAt);
        EXPECT_TRUE(closerEndedAtSend);
        EXPECT_EQ(r.usb.sent + r.serial.sent, QByteArrayList{kFirst});
        EXPECT_EQ(r.powerControl.requests, 1);
        EXPECT_EQ(eventsOf(r.records), QStringList{"Closer did not report"});
        EXPECT_EQ(r.ini("Schema", "ShutDown"), "0");
    }
}

// The closer's process ends: with its report the road goes on as at a report; without one (it
// crashed, or could not write it) at once, with a row, not after the 150 s bound.
TEST_F(ShutdownRoadTest, CloserThatEndsIsNotWaitedFor) {
    struct Case {
        const char* name;
        bool reported;
        QStringList rows;
    };
    const Case cases[] = {{"with its report", true, {}},
                          {"without a report", false, {"Closer ended without a report"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoadServices<VirtualClock, RecordingProcessLauncher> r;
        r.closer.watching = true;
        r.road.begin(onBothLinks(kFirst));
        r.clock.advance(2000);
        if (c.reported) r.setIni("Schema", "ShutDown", "1");
        r.closer.endProgram(0);
        EXPECT_EQ(r.usb.sent + r.serial.sent, QByteArrayList{kFirst});
        EXPECT_EQ(r.powerControl.requests, 1);
        EXPECT_EQ(r.ini("Schema", "ShutDown"), "0");
        EXPECT_EQ(eventsOf(r.records), c.rows);
    }
}

// A closer of a cancelled road may still be saving documents when the next road begins: the
// road goes on only once every closer it started has ended, whichever reports or ends first.
TEST_F(ShutdownRoadTest, NoRoadGoesOnWhileACloserItStartedStillWorks) {
    struct Case {
        const char* name;
        int endsFirst;
    };
    for (const Case& c : {Case{"the new closer ends first", 1}, Case{"the old closer ends first", 0}}) {
        SCOPED_TRACE(c.name);
        RoadServices<VirtualClock, RecordingProcessLauncher> r;
        r.closer.watching = true;
        r.road.begin(onBothLinks(kFirst));
        r.clock.advance(3000);
        r.road.cancelForLinkChange();
        r.road.begin(onBothLinks(kSecond));
        ASSERT_EQ(r.closer.started.size(), 2);

        r.setIni("Schema", "ShutDown", "1");
        r.closer.endProgram(c.endsFirst);
        r.clock.advance(60000);
        EXPECT_TRUE((r.usb.sent + r.serial.sent).isEmpty());
        EXPECT_EQ(r.powerControl.requests, 0);
        EXPECT_TRUE(r.road.isPending());

        r.closer.endProgram(1 - c.endsFirst);
        EXPECT_EQ(r.usb.sent + r.serial.sent, QByteArrayList{kSecond});
        EXPECT_EQ(r.powerControl.requests, 1);
        EXPECT_TRUE(eventsOf(r.records).isEmpty());
    }
}

TEST_F(ShutdownRoadTest, RefusedPowerOffIsAskedAgainWithoutResendingTheCommand) {
    powerControl.refusals = 3;
    road.begin(onBothLinks(kFirst));
    closerReports();  // acted on as the closer ends
    EXPECT_EQ(powerControl.requests, 1);
    EXPECT_EQ(events(), QStringList{"Power Off Failed: Access denied"});
    EXPECT_TRUE(road.isPending());
    // The user is told at once, by a box that does not wait for a click.
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_TRUE(messages.shown().first().text.contains("Access denied"));

    clock.advance(4900);
    EXPECT_EQ(powerControl.requests, 1);
    clock.advance(100);
    EXPECT_EQ(powerControl.requests, 2);

    // A deliberate change of link now does not stop it: the UPS already has its command.
    road.cancelForLinkChange();
    clock.advance(10000);
    EXPECT_EQ(powerControl.requests, 4);  // the fourth request is accepted
    EXPECT_FALSE(road.isPending());
    EXPECT_FALSE(road.shutdownTimer().isEnabled());

    clock.advance(60000);
    EXPECT_EQ(powerControl.requests, 4);
    EXPECT_EQ(allSent(), QByteArrayList{kFirst});
    EXPECT_EQ(events(), QStringList{"Power Off Failed: Access denied"});
    EXPECT_EQ(messages.shown().size(), 1);
}

// A command that could not go out cuts nothing: the box does not say that the UPS will.
TEST_F(ShutdownRoadTest, RefusalAfterACommandThatDidNotGoOutPromisesNoCut) {
    powerControl.refusals = 1;
    serial.linkUp = false;
    road.begin(onBothLinks(kFirst));
    closerReports();
    clock.advance(100);
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown().first().text,
              "The computer could not be powered off: Access denied\n\n"
              "Save your work and shut the computer down now.");
}

struct LinkLossCase {
    bool linkBackByReport;
    bool commandSent;
};

class ShutdownRoadLinkLoss : public ShutdownRoadTest,
                             public ::testing::WithParamInterface<LinkLossCase> {};

TEST_P(ShutdownRoadLinkLoss, StillPowersOffWhenTheCloserReports) {
    state.usbMode = LinkMode::Usb;
    road.begin(onBothLinks(kFirst));
    clock.advance(1000);
    usb.linkUp = false;
    road.onLinkLost();
    clock.advance(5000);
    EXPECT_TRUE(road.isPending());
    EXPECT_TRUE(road.shutdownTimer().isEnabled());

    usb.linkUp = GetParam().linkBackByReport;
    closerReports();
    clock.advance(100);
    EXPECT_EQ(usb.sent.size(), GetParam().commandSent ? 1 : 0);
    EXPECT_EQ(powerControl.requests, 1);
    EXPECT_EQ(ini("Schema", "ShutDown"), "0");
    EXPECT_EQ(events().contains("Shutdown command not sent to the UPS"), !GetParam().commandSent);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShutdownRoadLinkLoss,
                         ::testing::Values(LinkLossCase{false, false}, LinkLossCase{true, true}),
                         [](const auto& info) {
                             return std::string(info.param.linkBackByReport ? "LinkBack"
                                                                            : "LinkStillDown");
                         });

TEST_F(ShutdownRoadTest, LinkChangeWhileWaitingCancelsTheRoad) {
    road.begin(onBothLinks(kFirst));
    clock.advance(1000);
    road.cancelForLinkChange();
    EXPECT_FALSE(road.shutdownTimer().isEnabled());
    EXPECT_FALSE(road.isPending());

    closerReports();
    clock.advance(200000);  // past the closer's time limit too
    EXPECT_TRUE(allSent().isEmpty());
    EXPECT_EQ(powerControl.requests, 0);
    EXPECT_TRUE(events().isEmpty());
    EXPECT_EQ(road.command(), kFirst);  // kept, not sent

    // The next countdown end starts a new road with a new closer; the old report is cleared.
    road.begin(onBothLinks(kSecond));
    EXPECT_EQ(road.closerStartCount(), 2);
    clock.advance(1000);
    EXPECT_TRUE(allSent().isEmpty());
}

}  // namespace
}  // namespace lumora::test
