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

IdentificationFields withRatedVoltage(const char* voltage) {
    IdentificationFields f;
    f.voltage = voltage;
    return f;
}

TEST(SerialIdentificationChain, AUpsIsMonitoredWhenItsIdentificationOrItsStatusLinesCanBeRead) {
    struct Case {
        const char* name;
        QByteArray read;
        bool identified;
    };
    const Case cases[] = {
        {"accepted", IdentificationFields().read(), true},
        {"one blank before #", " " + IdentificationFields().read(), true},
        {"several blanks before #", "   " + IdentificationFields().read(), true},
        {"rating rejected", withRatedVoltage("160.0").read(), false},
        {"NAK to every query", "NAK\rNAK\rNAK\rNAK\rNAK\r", false},
        {"too short", QByteArray(29, 'x'), false},
        {"nothing at all", QByteArray(), false},
        {"no # among the first 61", QByteArray(61, 'x') + "#", false},
        {"# not in front", "ACK" + IdentificationFields().read(), false},
    };
    for (const Case& c : cases) {
        for (const bool statusAnswered : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.name << (statusAnswered ? "" : ", no status"));
            SerialHarness h;
            h.answerIdentification(c.read);
            if (!statusAnswered) h.answerStatus(QByteArray("NAK\r"));
            h.start();
            // The identification read, and the status reply read 1 s after it when the
            // identification could not be read.
            h.clock.advance(SerialHarness::kFirstReadAt + (c.identified ? 0 : 1000));
            const bool monitored = c.identified || statusAnswered;
            EXPECT_EQ(h.shown("PicConnect"), monitored);
            EXPECT_EQ(h.shown("PicDisconnect"), !monitored);
            EXPECT_EQ(h.form().findChild<QMenu*>("MnuControl")->menuAction()->isEnabled(),
                      monitored);
            EXPECT_EQ(h.on("Timer1"), monitored);
            EXPECT_EQ(h.on("Timer4"), !monitored);
            EXPECT_FALSE(h.on("Timer9"));
            EXPECT_FALSE(h.on("Timer8"));
            if (monitored) {
                h.polls(1);
                h.clock.advance(1000);  // the next status reply read
                // The captions follow the first whole status line.
                if (statusAnswered) {
                    EXPECT_EQ(h.label("InputLabel"), "230V");
                    EXPECT_EQ(h.label("LblChangShang"),
                              c.identified ? "ACME POWER     " : "Unknown");
                    EXPECT_EQ(h.label("LblBattery"), c.identified ? "24 V" : "Unknown");
                }
            }
            // A unit that cannot be read writes no link-loss rows, however long it cycles.
            h.clock.advance(120'000);
            if (!monitored) {
                EXPECT_EQ(h.events(), QStringList{});
            }
        }
    }
}

TEST_F(SerialFixture, AUnitThatKeepsFailingItsIdentificationRecordsItsLinkLossOnce) {
    answerIdentification("NAK\rNAK\rNAK\rNAK\rNAK\r");
    connectAndPoll();
    ASSERT_TRUE(runUntil([&] { return label("InputLabel") == "230V"; }));
    EXPECT_EQ(label("LblJiXing"), "Unknown");
    EXPECT_TRUE(s().UpsConnected);

    answerStatus(QByteArray("NAK\r"));
    clock.advance(5 * 60'000);
    EXPECT_EQ(events(), QStringList{"UPS is disconnect"});
    EXPECT_TRUE(shown("PicDisconnect"));

    answerStatus(StatusFields());
    ASSERT_TRUE(runUntil([&] { return shown("PicConnect"); }));
    ASSERT_TRUE(runUntil([&] { return label("InputLabel") == "230V"; }));
    EXPECT_EQ(events(), QStringList{"UPS is disconnect"});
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
    // No UPS: neither the identification nor the status query is answered, each cycle ends in a
    // link loss and starts over.
    port.clearReplies();
    start();
    clock.advance(SerialHarness::kFirstReadAt + 1000);  // and the status query's read
    EXPECT_TRUE(on("Timer4"));
    clock.advance(60'000);
    EXPECT_GE(sent(SerialQuery::Identification), 5);
    EXPECT_GE(sent(SerialQuery::Status), 5);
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
    // Nothing at all at the read is a bad reply at once.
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

TEST_F(SerialFixture, AUpsThatFallsSilentIsLostThreeReadsAfterItsLastLine) {
    connectAndPoll();  // a line was read at kFirstStatusReadAt; queries go out every 4 s
    const QLabel& lastLine = *form().panel()->lastStatusLine;
    EXPECT_TRUE(lastLine.text().startsWith(u'(')) << lastLine.text().toStdString();
    answerStatus(QByteArray());
    // What was read last shows: nothing, not the line before.
    polls(1);
    EXPECT_EQ(lastLine.text(), QString());
    // Three empty reads, 1 s after their queries, then the link-loss delay.
    ASSERT_TRUE(runUntil([&] { return !events().isEmpty(); }, 60'000));
    EXPECT_EQ(clock.now(), SerialHarness::kFirstStatusReadAt + 3 * SerialLink::kStatusIntervalMs +
                               SerialLink::kLinkLossDelayMs);
    EXPECT_EQ(events(), QStringList{"UPS is disconnect"});
}

TEST_F(SerialFixture, AStatusLineThatArrivesLateIsReadWhenItIsWhole) {
    connectAndPoll();  // the first reply has just been read; the next query goes out in 3 s
    StatusFields failed;
    failed.bits = "10001000";
    const QByteArray line = failed.reply();
    const auto untilNextQuery = [&] { clock.advance(SerialLink::kStatusIntervalMs - 1000); };

    // The whole line 2.5 s after its query: nothing at the read, the line when the next query
    // is due.
    port.queueReply(serialQueryBytes(SerialQuery::Status), line, 2500);
    polls(1);
    EXPECT_FALSE(shown("PicAcFail"));
    untilNextQuery();
    EXPECT_TRUE(shown("PicAcFail"));
    EXPECT_EQ(s().BadReplyCount, 0);
    EXPECT_EQ(todaysCounts(), "1|0|0");

    // Half of a line within the second, the rest after it.
    clock.advance(1000);
    ASSERT_TRUE(shown("PicAcNormal"));
    port.queueReply(serialQueryBytes(SerialQuery::Status), line.left(20));
    port.arrive(line.mid(20), 3000 + 1500);
    polls(1);
    EXPECT_FALSE(shown("PicAcFail"));
    untilNextQuery();
    EXPECT_TRUE(shown("PicAcFail"));
    EXPECT_EQ(s().BadReplyCount, 0);

    // A line that is still not whole when the next query is due is a bad reply.
    clock.advance(1000);
    port.queueReply(serialQueryBytes(SerialQuery::Status), line.left(20));
    polls(1);
    untilNextQuery();
    EXPECT_EQ(s().BadReplyCount, 1);
    EXPECT_TRUE(shown("PicAcNormal"));
}

TEST_F(SerialFixture, AStatusQueryLeftPendingAcrossALinkLossIsNotReadAsABadReply) {
    // A "#" that is not in front and no status line: the status query's read asks for a link
    // loss.
    answerIdentification("ACK" + IdentificationFields().read());
    answerStatus(QByteArray("NAK\r"));
    start();
    clock.advance(SerialHarness::kFirstReadAt + 1000);
    EXPECT_TRUE(on("Timer4"));
    EXPECT_FALSE(on("Timer1"));
    answerStatus(StatusFields());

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
    clock.advance(SerialHarness::kFirstReadAt + 1000);  // and the status query's read
    setIni("Mscomm", "ComboPort", "15");                // anything holding a "5" means USB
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

// At most the nine stored bytes, and nothing after the CR: the padding would come before the next
// query.
TEST_F(SerialFixture, TheShutdownCommandGoesOutUpToItsCrInOneWrite) {
    EXPECT_FALSE(serial().canSend());
    start();
    ASSERT_TRUE(serial().canSend());
    port.clearWritten();
    EXPECT_TRUE(serial().sendShutdownCommand("S02R0010\r"));
    EXPECT_TRUE(serial().sendShutdownCommand("S02\r"));
    EXPECT_TRUE(serial().sendShutdownCommand("S02R00100000\r"));
    EXPECT_TRUE(serial().sendShutdownCommand("S02\r     "));
    EXPECT_EQ(port.written(), (QList<QByteArray>{"S02R0010\r", "S02\r", "S02R00100", "S02\r"}));
    port.setPlugged(false);
    EXPECT_FALSE(serial().canSend());
    EXPECT_FALSE(serial().sendShutdownCommand("S02R0010\r"));
}

}  // namespace
}  // namespace lumora::test
