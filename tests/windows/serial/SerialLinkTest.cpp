// The serial link chain on a scripted port and the virtual clock: identification, polling, link
// loss, reconnect, reopening a port that went away, and the hand-over to USB.

#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "LiveStatusPanel.h"
#include "MainForm.h"
#include "Meter.h"
#include "SerialFixture.h"

namespace lumora::test {
namespace {

using Outcome = IdentificationOutcome;

struct IdentificationCase {
    const char* name;
    QByteArray read;
    bool linkShownUp;  // PicConnect, MnuControl
    bool polling;      // Timer1 on after the read
    bool linkLossDue;  // Timer4 on after the read
    bool asksAgain;    // Timer9 still on after the read
};

IdentificationFields withRatedVoltage(const char* voltage) {
    IdentificationFields f;
    f.voltage = voltage;
    return f;
}

TEST(SerialIdentificationChain, EachOutcomeOfTheReadLeadsOnAsTheChainSays) {
    const IdentificationCase cases[] = {
        {"accepted", IdentificationFields().read(), true, true, false, false},
        {"one blank before #", " " + IdentificationFields().read(), true, true, false, false},
        {"several blanks before #", "   " + IdentificationFields().read(), true, true, false,
         false},
        {"rating rejected", withRatedVoltage("160.0").read(), false, false, true, false},
        {"too short", QByteArray(29, 'x'), false, false, true, true},
        {"nothing at all", QByteArray(), false, false, true, true},
        {"no # among the first 61", QByteArray(61, 'x') + "#", false, false, false, true},
        {"# not in front", "ACK" + IdentificationFields().read(), false, true, false, false},
    };
    for (const IdentificationCase& c : cases) {
        SCOPED_TRACE(c.name);
        SerialHarness h;
        h.answerIdentification(c.read);
        h.start();
        h.clock.advance(SerialHarness::kFirstReadAt);
        EXPECT_EQ(h.shown("PicConnect"), c.linkShownUp);
        EXPECT_EQ(h.shown("PicDisconnect"), !c.linkShownUp);
        EXPECT_EQ(h.form().findChild<QMenu*>("MnuControl")->menuAction()->isEnabled(),
                  c.linkShownUp);
        EXPECT_EQ(h.on("Timer1"), c.polling);
        EXPECT_EQ(h.on("Timer4"), c.linkLossDue);
        EXPECT_EQ(h.on("Timer9"), c.asksAgain);
        EXPECT_FALSE(h.on("Timer8"));
    }
}

TEST_F(SerialFixture, QueriesGoOutWithTheirGapsAndAnAcceptedUpsIsPolledEveryFourSeconds) {
    start();
    clock.advance(SerialHarness::kFirstReadAt);
    EXPECT_EQ(port.sentAt, (QStringList{"I@2000", "F@4000", "P@4300", "P@4300", "P@4300"}));
    EXPECT_TRUE(shown("PicConnect"));
    EXPECT_EQ(s().rating.RatedVoltage, 220);
    EXPECT_FALSE(s().TemperatureSupported);  // the probe answered "NA"
    EXPECT_TRUE(form().panel()->temperature.frame->isHidden());
    EXPECT_FALSE(form().panel()->naPicture->isHidden());
    EXPECT_EQ(label("LblChangShang"), "Unknown");  // shown with the first status reply

    port.sentAt.clear();
    clock.advance(4000 + 1000);
    EXPECT_EQ(port.sentAt, QStringList{"Q1@9300"});
    EXPECT_EQ(label("InputLabel"), "230V");
    EXPECT_EQ(label("LblChangShang"), "ACME POWER     ");
    EXPECT_EQ(label("LblJiXing"), "LX-1000   ");
    EXPECT_EQ(label("LblBanBen"), "V2.31     ");
    polls(5);
    EXPECT_EQ(port.sentAt.last(), "Q1@29300");
    EXPECT_EQ(sent(SerialQuery::Status), 6);
    EXPECT_EQ(sent(SerialQuery::Identification), 1);
    // The serial link writes no link-up rows.
    EXPECT_EQ(events(), QStringList{});
}

TEST_F(SerialFixture, WithoutAUpsTheIdentificationIsRepeatedAndNothingIsRecorded) {
    // No UPS: the reader's link loss is asked for each time, but the next identification tick
    // switches it off again before it is due, so the sequence repeats every 4 s.
    port.clearReplies();
    start();
    clock.advance(SerialHarness::kFirstReadAt);
    EXPECT_TRUE(on("Timer4"));
    clock.advance(60'000);
    EXPECT_EQ(sent(SerialQuery::Identification), 1 + 60'000 / 4000);
    EXPECT_TRUE(shown("PicDisconnect"));
    EXPECT_EQ(events(), QStringList{});
    EXPECT_TRUE(historyRows().isEmpty());
}

TEST_F(SerialFixture, ThreeBadStatusRepliesLoseTheLinkOnceAndAReturningUpsIsPolledAgain) {
    setIni("DataRecord", "HistoryZiLiao", "1");
    setIni("DataRecord", "HistoryTimerDelay", "60");
    connectAndPoll();
    EXPECT_TRUE(on("TimerRecord"));
    answerStatus(QByteArray());  // the cable is pulled
    polls(2);
    EXPECT_EQ(s().BadReplyCount, 2);
    EXPECT_TRUE(on("Timer1"));
    polls(1);
    EXPECT_EQ(s().BadReplyCount, 0);
    EXPECT_FALSE(on("Timer1"));
    EXPECT_TRUE(on("Timer4"));
    EXPECT_EQ(events(), QStringList{});

    port.clearReplies();
    clock.advance(SerialLink::kLinkLossDelayMs);
    EXPECT_EQ(events(), QStringList{"UPS is disconnect"});
    EXPECT_EQ(historyRows(), QStringList{"UPS is Disconnect!|N/A|N/A|N/A|N/A|N/A|N/A"});
    EXPECT_TRUE(shown("PicDisconnect"));
    EXPECT_FALSE(shown("PicConnect"));
    EXPECT_TRUE(shown("PicOffLine"));
    EXPECT_EQ(label("InputLabel"), "");
    EXPECT_EQ(label("LoadLabel"), "");
    EXPECT_EQ(form().panel()->load.bar->value(), 0);
    EXPECT_FALSE(on("TimerRecord"));
    EXPECT_FALSE(form().image("selftest")->isEnabled());
    EXPECT_FALSE(s().UpsConnected);
    EXPECT_TRUE(on("Timer9"));

    // Long without the UPS: no further rows.
    clock.advance(120'000);
    EXPECT_EQ(events().size(), 1);

    answerIdentification(IdentificationFields().read());
    answerStatus(StatusFields());
    ASSERT_TRUE(runUntil([&] { return label("InputLabel") == "230V"; }));
    EXPECT_TRUE(shown("PicConnect"));
    EXPECT_TRUE(on("Timer1"));

    // The second link-up has its own loss row.
    answerStatus("NAK\r");
    polls(3);
    clock.advance(SerialLink::kLinkLossDelayMs);
    EXPECT_EQ(events(), (QStringList{"UPS is disconnect", "UPS is disconnect"}));
}

TEST_F(SerialFixture, BadRepliesAreCountedAcrossGoodOnes) {
    connectAndPoll();
    for (int i = 0; i < 2; ++i) {
        port.queueReply("Q1\r", "garbage\r");
        polls(5);
    }
    EXPECT_EQ(s().BadReplyCount, 2);
    EXPECT_TRUE(on("Timer1"));
    port.queueReply("Q1\r", "garbage\r");
    polls(1);
    EXPECT_TRUE(on("Timer4"));
    EXPECT_FALSE(on("Timer1"));
}

TEST_F(SerialFixture, ARatingRejectedOnEveryCycleRecordsOneLossPerCycle) {
    answerIdentification(withRatedVoltage("160.0").read());
    start();
    clock.advance(SerialHarness::kFirstReadAt + 4000);  // read, then Timer4
    EXPECT_EQ(events(), QStringList{"UPS is disconnect"});
    // Timer4, 2 s to Timer9, 2.3 s of queries, 1 s to the read, 4 s to the next Timer4.
    clock.advance(2000 + 2300 + 1000 + 4000);
    EXPECT_EQ(events().size(), 2);
}

TEST_F(SerialFixture, AStatusQueryLeftPendingAcrossALinkLossIsNotReadAsABadReply) {
    // A "#" that is not in front: status queries start while the link is still shown down, so
    // the reader leaves the status query pending and asks for a link loss.
    answerIdentification("ACK" + IdentificationFields().read());
    start();
    clock.advance(SerialHarness::kFirstReadAt + 5000);
    EXPECT_TRUE(s().StatusReplyPending);
    EXPECT_TRUE(on("Timer4"));
    EXPECT_FALSE(on("Timer1"));

    // Link loss, and the UPS now answers properly.
    answerIdentification(IdentificationFields().read());
    clock.advance(4000);                // Timer4
    clock.advance(2000 + 2300 + 1000);  // the new identification and its read
    EXPECT_FALSE(s().StatusReplyPending);
    EXPECT_TRUE(shown("PicConnect"));
    EXPECT_EQ(s().BadReplyCount, 0);
    EXPECT_TRUE(on("Timer1"));
    EXPECT_FALSE(on("Timer4"));
    ASSERT_TRUE(runUntil([&] { return label("InputLabel") == "230V"; }));
    EXPECT_EQ(s().BadReplyCount, 0);
}

TEST_F(SerialFixture, APortThatCouldNotBeOpenedAtStartUpIsOpenedByTheRetries) {
    port.setPlugged(false);
    start();
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_TRUE(messages.shown()[0].text.contains("COM1"));
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(on("Timer9"));
    clock.advance(30'000);
    EXPECT_TRUE(shown("PicDisconnect"));

    port.setPlugged(true);
    ASSERT_TRUE(runUntil([&] { return label("InputLabel") == "230V"; }));
    EXPECT_TRUE(port.isOpen());
    EXPECT_TRUE(shown("PicConnect"));
}

TEST_F(SerialFixture, AnAdapterPulledWhilePollingComesBackByItself) {
    connectAndPoll();
    port.setPlugged(false);
    polls(3);
    clock.advance(SerialLink::kLinkLossDelayMs);
    EXPECT_EQ(events(), QStringList{"UPS is disconnect"});
    clock.advance(20'000);
    EXPECT_FALSE(port.isOpen());

    const int opensBefore = port.openCount();
    port.setPlugged(true);
    ASSERT_TRUE(runUntil([&] { return label("InputLabel") == "230V"; }));
    EXPECT_EQ(port.openCount(), opensBefore + 1);
    EXPECT_TRUE(shown("PicConnect"));
}

TEST_F(SerialFixture, APortClosedByTheExitPathIsNotOpenedAgain) {
    connectAndPoll();
    serial().closePort();
    clock.advance(60'000);
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.openCount(), 1);
}

TEST_F(SerialFixture, ComboPortFiveHandsOverToUsbAtTheNextRead) {
    connectAndPoll();
    setIni("Mscomm", "ComboPort", "5");
    polls(1);
    for (const char* name : {"Timer9", "Timer8", "Timer1", "Timer4"})
        EXPECT_FALSE(on(name)) << name;
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(state.isUsb());
    EXPECT_TRUE(on("T_Connect"));
    EXPECT_EQ(events(), QStringList{"UPS is disconnect"});
    EXPECT_TRUE(shown("PicDisconnect"));
    // The USB link takes the UPS from here.
    const int written = int(port.written().size());
    clock.advance(2000);
    EXPECT_TRUE(on("T_commandQ1"));
    EXPECT_EQ(port.written().size(), written);
}

TEST_F(SerialFixture, ComboPortFiveHandsOverToUsbFromALinkLoss) {
    port.clearReplies();
    answerIdentification(withRatedVoltage("160.0").read());
    start();
    clock.advance(SerialHarness::kFirstReadAt);
    setIni("Mscomm", "ComboPort", "15");  // anything holding a "5" means USB
    alarms.acFailLoaded = true;
    s().AcFailAlarmRaised = true;
    clock.advance(SerialLink::kLinkLossDelayMs);
    EXPECT_TRUE(state.isUsb());
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(on("T_Connect"));
    EXPECT_FALSE(on("Timer9"));
    EXPECT_FALSE(on("Timer4"));
    EXPECT_EQ(alarms.count("closeAcFailAlarm"), 1);
    EXPECT_FALSE(s().AcFailAlarmRaised);
}

TEST_F(SerialFixture, TheUsbLinkHandsOverToTheSerialLink) {
    setIni("Mscomm", "ComboPort", "5");
    start();
    EXPECT_TRUE(state.isUsb());
    setIni("Mscomm", "ComboPort", "2");
    ASSERT_TRUE(runUntil([&] { return !state.isUsb(); }));  // the USB poll sees the COM port
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(port.portNumber(), 2);
    EXPECT_TRUE(on("Timer9"));
    ASSERT_TRUE(runUntil([&] { return label("InputLabel") == "230V"; }));
    EXPECT_TRUE(shown("PicConnect"));
}

TEST_F(SerialFixture, ALinkLossSetsTheTemperatureCaptionOfOpenDataPlotsOnly) {
    windows.registerWindow("frmPaintPicture", [](QWidget* owner) {
        auto* plot = new QWidget(owner, Qt::Window);
        plot->setObjectName("frmPaintPicture");
        auto* caption = new QLabel(QStringLiteral("77.0 F"), plot);
        caption->setObjectName("LblTemperature");
        return plot;
    });
    connectAndPoll();
    answerStatus(QByteArray());
    polls(3);
    clock.advance(SerialLink::kLinkLossDelayMs);
    EXPECT_TRUE(windows.openWindows("frmPaintPicture").isEmpty());  // none was created

    // Open, and a later link-up and loss.
    QWidget* plot = windows.openNew("frmPaintPicture", &form());
    answerStatus(StatusFields());
    ASSERT_TRUE(runUntil([&] { return label("InputLabel") == "230V"; }));
    answerStatus(QByteArray());
    polls(3);
    clock.advance(SerialLink::kLinkLossDelayMs);
    EXPECT_EQ(plot->findChild<QLabel*>("LblTemperature")->text(), "0F");
}

TEST_F(SerialFixture, TheUnloadStopsTheStatusDelayAndScheduleTimers) {
    setIni("Schema", "SchemaEveryShutFlag", "1");
    setIni("DataRecord", "HistoryZiLiao", "1");
    setIni("DataRecord", "HistoryTimerDelay", "60");
    connectAndPoll();
    EXPECT_TRUE(on("SchemaEveryTime"));
    form().formUnload();
    for (const char* name :
         {"Timer1", "Timer2", "Timer4", "TimerRecord", "SchemaEveryTime", "SchemaSpecialTime"})
        EXPECT_FALSE(on(name)) << name;
}

TEST_F(SerialFixture, TheShutdownCommandGoesOutAsNineBytesInOneWrite) {
    EXPECT_FALSE(serial().canSend());
    start();
    ASSERT_TRUE(serial().canSend());
    port.clearWritten();
    EXPECT_TRUE(serial().sendShutdownCommand("S02R0010\r"));
    EXPECT_TRUE(serial().sendShutdownCommand("S02\r"));
    EXPECT_TRUE(serial().sendShutdownCommand("S02R00100000\r"));
    EXPECT_EQ(port.written(), (QList<QByteArray>{"S02R0010\r", "S02\r     ", "S02R00100"}));
    port.setPlugged(false);
    EXPECT_FALSE(serial().canSend());
    EXPECT_FALSE(serial().sendShutdownCommand("S02R0010\r"));
}

}  // namespace
}  // namespace lumora::test
