/*
 * Checks the simulated UPS from the command it is sent to the bytes it answers. A command comes as
 * text through parseCommandText or as a number through commandForUsbNumber; UpsModel carries it
 * out and builds the reply for the serial or the USB link, and UsbSession and FakeUsbDevice put
 * the USB calls on top of the same model. Self-tests, shutdowns and delayed replies follow a
 * VirtualClock that the tests move by hand, so their ends can be checked to the millisecond.
 * Faults set on the model silence, spoil or replace its replies.
 */
#include <gtest/gtest.h>

#include "EscapedBytes.h"
#include "FakeUsbDevice.h"
#include "QtPrinters.h"
#include "UpsCommand.h"
#include "UpsModel.h"
#include "UsbSession.h"
#include "VirtualClock.h"

namespace lumora::sim {
namespace {

struct ParseCase {
    const char* text;
    // The kind, then the minutes, then for a shutdown the restore minutes, where -1 means that the
    // text named none.
    UpsCommand expected;
};

// Escapes control characters, so that a carriage return in a case does not garble the test output.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << escapedBytes(c.text).toStdString();
}

class ParseCommandText : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandText, ReadsEveryFormOfBothLinks) {
    EXPECT_EQ(parseCommandText(GetParam().text), GetParam().expected) << GetParam().text;
}

constexpr auto Status = CommandKind::Status;
constexpr auto Shutdown = CommandKind::Shutdown;
constexpr auto Unknown = CommandKind::Unknown;

// The delay of S takes two characters, here from .2 to 10 minutes, and may be followed by R and
// four digits; S.2 is 0.2 minutes, or 12 seconds. The refused cases further down mark the edges:
// S.1, S00 and S11 for the delay, R0000 and R30 for the restore time, T00 and T100 for the test
// minutes.
INSTANTIATE_TEST_SUITE_P(
    Q1Forms, ParseCommandText,
    ::testing::Values(
        ParseCase{"Q1", {Status}}, ParseCase{"Q1\r", {Status}},
        // The blanks after the carriage return of a padded command reach the next command.
        ParseCase{"      Q1", {Status}}, ParseCase{"I", {CommandKind::Identity}},
        ParseCase{"F", {CommandKind::Rating}}, ParseCase{"P", {CommandKind::Probe}},
        ParseCase{"T", {CommandKind::TestTenSeconds}}, ParseCase{"TL", {CommandKind::TestTillLow}},
        ParseCase{"T05", {CommandKind::TestMinutes, 5}},
        ParseCase{"T99", {CommandKind::TestMinutes, 99}},
        ParseCase{"T.5", {CommandKind::TestMinutes, 0.5}},
        ParseCase{"CT", {CommandKind::CancelTest}}, ParseCase{"S02\r     ", {Shutdown, 2, -1}},
        ParseCase{"S10", {Shutdown, 10, -1}}, ParseCase{"S.2", {Shutdown, 0.2, -1}},
        ParseCase{"S.9R0001", {Shutdown, 0.9, 1}}, ParseCase{"S02R9999\r", {Shutdown, 2, 9999}},
        ParseCase{"S01R0030", {Shutdown, 1, 30}}));

// What a unit speaking Q1 does not take, among them the monitor's own USB texts and the serial
// forms with one digit of minutes.
INSTANTIATE_TEST_SUITE_P(
    Refused, ParseCommandText,
    ::testing::Values(ParseCase{"", {Unknown}}, ParseCase{"Q", {Unknown}},
                      ParseCase{"q1", {Unknown}}, ParseCase{"S", {Unknown}},
                      ParseCase{"S2\r      ", {Unknown}}, ParseCase{"S2R9999\r ", {Unknown}},
                      ParseCase{"S0.5R9999", {Unknown}}, ParseCase{"SK02\r    ", {Unknown}},
                      ParseCase{"SK02R9999", {Unknown}}, ParseCase{"RS02R0030", {Unknown}},
                      ParseCase{"RS.5R0030", {Unknown}}, ParseCase{"S00", {Unknown}},
                      ParseCase{"S11", {Unknown}}, ParseCase{"S.1", {Unknown}},
                      ParseCase{"S02R", {Unknown}}, ParseCase{"S02R30", {Unknown}},
                      ParseCase{"S02R0000", {Unknown}}, ParseCase{"S02R99999", {Unknown}},
                      ParseCase{"S02R1.50", {Unknown}}, ParseCase{"S02X", {Unknown}},
                      ParseCase{"SX2", {Unknown}}, ParseCase{"T1.5", {Unknown}},
                      ParseCase{"T5", {Unknown}}, ParseCase{"T00", {Unknown}},
                      ParseCase{"T100", {Unknown}}, ParseCase{"Tx", {Unknown}}));

TEST(UsbCommandNumbers, MapToTheirCommands) {
    EXPECT_EQ(commandForUsbNumber(1).kind, Status);
    EXPECT_EQ(commandForUsbNumber(2).kind, CommandKind::Identity);
    EXPECT_EQ(commandForUsbNumber(3).kind, CommandKind::Rating);
    EXPECT_EQ(commandForUsbNumber(4).kind, CommandKind::TestTenSeconds);
    EXPECT_EQ(commandForUsbNumber(5).kind, CommandKind::TestTillLow);
    EXPECT_EQ(commandForUsbNumber(7).kind, CommandKind::CancelTest);
    EXPECT_EQ(commandForUsbNumber(8).kind, CommandKind::Probe);
    // Numbers without a command give Unknown, the same kind that a refused text gives.
    EXPECT_EQ(commandForUsbNumber(6).kind, Unknown);
    EXPECT_EQ(commandForUsbNumber(0).kind, Unknown);
}

class UpsModelTest : public ::testing::Test {
protected:
    QByteArray serial(const char* text) {
        return ups.answer(parseCommandText(text), Link::Serial).value_or("<none>");
    }
    // Has to stand before ups, which is built from it; members are initialised in the order of
    // their declaration.
    VirtualClock clock;
    UpsModel ups{clock};
};

// Picks values that need padding or rounding: 98.5 becomes 098.5, 7 becomes 007 and 31.24 becomes
// 31.2. The four bits set are digits 1, 3, 5 and 8; the next test sets the other four, so together
// they fix the order of all eight.
TEST_F(UpsModelTest, StatusReplyHasTheFixedColumns) {
    UpsState& s = ups.state();
    s.inputVoltage = 98.5;
    s.faultVoltage = 0;
    s.outputVoltage = 220.04;
    s.loadPercent = 7;
    s.frequency = 49.9;
    s.batteryVoltage = 13.6;
    s.temperature = 31.24;
    s.utilityFail = s.regulating = s.standby = s.beeper = true;
    const QByteArray reply = serial("Q1");
    ASSERT_EQ(reply.size(), 47);
    EXPECT_EQ(reply, "(098.5 000.0 220.0 007 49.9 13.6 31.2 10101001\r");
    // The monitor counts every field after the input voltage back from the end.
    EXPECT_EQ(reply.mid(reply.size() - 34, 5), "220.0");
    // 47 - 28 = 19 is the column of the load, and 47 - 9 = 38 that of the first status digit.
    EXPECT_EQ(reply.mid(reply.size() - 28, 3), "007");
    EXPECT_EQ(reply.mid(reply.size() - 9, 8), "10101001");
}

// A reader finds the fields by column, so no value may widen its field. Decimals go first: 12345
// fills its five characters alone and 110.4 becomes 0110. A load above 999 is held there, and a
// negative frequency becomes 00.0.
TEST_F(UpsModelTest, StatusFieldsKeepTheirWidthWhateverTheValue) {
    UpsState& s = ups.state();
    s.inputVoltage = 12345;
    s.loadPercent = 1500;
    s.batteryVoltage = 110.4;
    s.frequency = -3;
    s.sensorPresent = false;
    s.batteryLow = s.upsFault = s.selfTest = s.shutdownActive = true;
    EXPECT_EQ(serial("Q1"), "(12345 230.0 230.0 999 00.0 0110 --.- 01010110\r");
    EXPECT_EQ(ups.answer({Status}, Link::Usb), "(12345 230.0 230.0 999 00.0 0110 --.- 01010110");
}

// The identity is # and columns of 15, 10 and 10 characters with a blank between them, 38 in all,
// plus the carriage return. The long maker name is cut after 15 characters, the last of which is a
// blank, so two blanks stand before M1.
TEST_F(UpsModelTest, IdentityRatingAndProbeReplies) {
    UpsState& s = ups.state();
    s.maker = "A MAKER WITH A VERY LONG NAME";
    s.model = "M1";
    s.version = "3.0";
    const QByteArray identity = serial("I");
    EXPECT_EQ(identity, "#A MAKER WITH A  M1         3.0       \r");
    EXPECT_EQ(identity.size(), 39);
    EXPECT_EQ(serial("F"), "#230.0 010 24.00 50.0\r");
    EXPECT_EQ(serial("F").size(), 22);
    EXPECT_EQ(serial("P"), " 25\r");
    s.sensorPresent = false;
    EXPECT_EQ(serial("P"), " NN\r");
    EXPECT_EQ(ups.answer({CommandKind::Probe}, Link::Usb), " NN");
}

// Kind 2 has the columns behind the voltage one further on: the current at 8 instead of 7 and the
// battery at 12 instead of 11. Read with the columns of the other kind, the numbers would be cut
// apart.
TEST_F(UpsModelTest, RatingColumnsOfTheTwoUsbKinds) {
    UpsState& s = ups.state();
    s.ratedVoltage = 120;
    s.ratedCurrent = 12;
    s.ratedBatteryVoltage = 36;
    s.deviceKind = 1;
    const QByteArray kind1 = *ups.answer({CommandKind::Rating}, Link::Usb);
    EXPECT_EQ(kind1.mid(1, 5), "120.0");
    EXPECT_EQ(kind1.mid(7, 3), "012");
    EXPECT_EQ(kind1.mid(11, 5), "36.00");
    s.deviceKind = 2;
    const QByteArray kind2 = *ups.answer({CommandKind::Rating}, Link::Usb);
    EXPECT_EQ(kind2.mid(1, 5), "120.0");
    EXPECT_EQ(kind2.mid(8, 3), "012");
    EXPECT_EQ(kind2.mid(12, 5), "36.00");
    // The serial rating has one layout only.
    EXPECT_EQ(serial("F"), "#120.0 012 36.00 50.0\r");
}

TEST_F(UpsModelTest, SelfTestsSetTheTestBitForTheirDuration) {
    // Index 43, the sixth status digit, as the digits begin at 38.
    const auto testBit = [&] { return serial("Q1").at(44 - 1 + 0); };
    EXPECT_EQ(serial("T"), "<none>");
    EXPECT_EQ(testBit(), '1');
    // The ten seconds end at exactly 10'000 ms: the bit still stands one millisecond earlier.
    clock.advance(9'999);
    EXPECT_EQ(testBit(), '1');
    clock.advance(1);
    EXPECT_EQ(testBit(), '0');

    serial("T02");
    // One millisecond short of two minutes. The clock does not move after this, so it is CT that
    // clears the bit and not the time.
    clock.advance(119'999);
    EXPECT_EQ(testBit(), '1');
    serial("CT\r");
    EXPECT_EQ(testBit(), '0');

    // Until battery low: runs however long it takes, ends when the battery is low.
    serial("TL");
    clock.advance(3'600'000);
    EXPECT_EQ(testBit(), '1');
    // Set straight on the state; the next status query already finds the test ended, without the
    // clock moving.
    ups.state().batteryLow = true;
    EXPECT_EQ(testBit(), '0');
}

// The output of the status line (field 3) and its load (field 4) follow an accepted shutdown:
// off when the delay is over, back when the restore minutes have passed and the utility is there.
class UpsShutdownTest : public UpsModelTest {
protected:
    QByteArray output() { return serial("Q1").mid(13, 9); }  // "230.0 034" or "000.0 000"
    // Index 44, the seventh status digit.
    char shutdownBit() { return serial("Q1").at(44); }
};

// The restore minutes count from the moment the output goes off, not from the command: off after 2
// minutes, back after 2 + 3. The shutdown bit stands through both waits and falls when the output
// returns.
TEST_F(UpsShutdownTest, OutputGoesOffAfterTheDelayAndComesBackAfterTheRestoreMinutes) {
    EXPECT_FALSE(ups.lastShutdown());
    EXPECT_EQ(serial("S02R0003\r"), "<none>");
    ASSERT_TRUE(ups.lastShutdown());
    EXPECT_EQ(ups.lastShutdown()->delayMinutes, 2);
    EXPECT_EQ(ups.lastShutdown()->restoreMinutes, 3);
    EXPECT_EQ(shutdownBit(), '1');
    clock.advance(2 * 60'000 - 1);
    EXPECT_EQ(output(), "230.0 034");
    clock.advance(1);
    EXPECT_EQ(output(), "000.0 000");
    EXPECT_EQ(shutdownBit(), '1');
    clock.advance(3 * 60'000 - 1);
    EXPECT_EQ(output(), "000.0 000");
    clock.advance(1);
    EXPECT_EQ(output(), "230.0 034");
    EXPECT_EQ(shutdownBit(), '0');
}

// The output returns when the restore time is over and the utility is there. Here the time runs
// out first, so the return of the utility brings the output back at once.
TEST_F(UpsShutdownTest, OnBatteryTheOutputWaitsForTheUtility) {
    ups.setUtilityFail(true);
    serial("S.5R0001");
    clock.advance(30'000);
    EXPECT_EQ(output(), "000.0 000");
    // With the output off the battery carries nothing.
    const QByteArray battery = serial("Q1").mid(28, 4);
    // With a load on the battery ten minutes would show as a lower voltage, so an equal reading
    // means that nothing was drawn.
    clock.advance(10 * 60'000);
    EXPECT_EQ(serial("Q1").mid(28, 4), battery);
    EXPECT_EQ(output(), "000.0 000") << "restore minutes over, but no utility";
    ups.setUtilityFail(false);
    EXPECT_EQ(output(), "230.0 034");

    // Without restore minutes: back as soon as the utility returns.
    ups.setUtilityFail(true);
    serial("S01");
    clock.advance(60'000);
    EXPECT_EQ(output(), "000.0 000");
    ups.setUtilityFail(false);
    EXPECT_EQ(output(), "230.0 034");
    EXPECT_EQ(shutdownBit(), '0');

    // "9999" is the longest wait there is: the output stays off.
    serial("S.2R9999");
    // 0.2 minutes are 12'000 ms. The utility is back by now, so the wait alone keeps the output
    // off, and 9999 minutes are nearly seven days against the 24 hours passed here.
    clock.advance(12'000 + 24 * 3'600'000);
    EXPECT_EQ(output(), "000.0 000");
}

TEST_F(UpsShutdownTest, ARefusedCommandDoesNothing) {
    for (const char* text : {"S2\r      ", "SK02R9999", "RS02R0030"}) {
        EXPECT_EQ(serial(text), "<none>");
        // Long enough for the two-minute delay these texts name to have run out, had one of them
        // been taken.
        clock.advance(60 * 60'000);
        EXPECT_EQ(output(), "230.0 034") << text;
        EXPECT_EQ(shutdownBit(), '0') << text;
    }
    // The output alone would not tell: a shutdown after 2 minutes with a restore after 30 would be
    // over within the hour.
    EXPECT_FALSE(ups.lastShutdown());
}

TEST_F(UpsModelTest, FaultsSilenceGarbleAndCutReplies) {
    // The counts of spoilt replies run down with each reply they touch, so the second status query
    // is answered normally.
    ups.faults().garbageReplies = 1;
    const QByteArray garbage = serial("Q1");
    EXPECT_EQ(garbage.size(), 47);
    EXPECT_NE(garbage.at(0), '(');
    EXPECT_NE(garbage.at(0), '#');
    EXPECT_EQ(serial("Q1").at(0), '(');

    ups.faults().truncatedReplies = 2;
    // Cut to half the length, rounded down: 39 / 2 = 19 bytes here and 22 / 2 = 11 for the rating.
    // The third reply is whole again.
    EXPECT_EQ(serial("I"), "#LUMORA POWER    LX");
    EXPECT_EQ(serial("F").size(), 11);
    EXPECT_EQ(serial("F").size(), 22);

    ups.faults().answering = false;
    EXPECT_EQ(serial("Q1"), "<none>");
    // The digit behind the letter is 0 when there is no reply to fetch and 1 when there is.
    EXPECT_EQ(ups.usbAcknowledgement(2), "I0");
    EXPECT_EQ(ups.usbAcknowledgement(3), "F0");
    // A UPS that does not answer carries out nothing either.
    serial("S02\r");
    EXPECT_FALSE(ups.lastShutdown());
}

TEST_F(UpsModelTest, ScriptedRepliesGoOutOnEachLinkAsItsUnitsSendThem) {
    // The literal is split behind the zero byte, because \0 directly followed by 1000 would be
    // read as the octal escape \010. The given length counts that byte: 42 + 1 + 4 + 1 + 4 = 52,
    // with the tail behind the carriage return.
    const QByteArray status(
        "(230.0 230.0 230.0 034 50.0 27.4 --.- 0000\0"
        "1000\rtail",
        52);
    ups.faults().rawStatusReply = status;
    ups.faults().rawIdentityReply = QByteArray("NAK\r");
    ups.faults().rawRatingReply = QByteArray("#230.0 010 24.00 50.0");
    UsbSession usb(ups, clock);
    ASSERT_TRUE(usb.open(1));

    // The serial line carries the bytes as they stand.
    EXPECT_EQ(serial("Q1"), status);
    EXPECT_EQ(serial("I"), "NAK\r");
    EXPECT_EQ(serial("F"), "#230.0 010 24.00 50.0");
    // Over USB the library delivers the line up to its carriage return without its zero byte,
    // acknowledges only what begins with "#", and a reply without a carriage return ends where
    // it stops.
    usb.output(1);
    EXPECT_EQ(usb.input().value_or("<none>"), "(230.0 230.0 230.0 034 50.0 27.4 --.- 00001000");
    // Acknowledgement and reply are separate: NAK is not acknowledged, yet its text can be
    // fetched.
    EXPECT_EQ(usb.output(2), "I0");
    EXPECT_EQ(usb.input().value_or("<none>"), "NAK");
    EXPECT_EQ(usb.output(3), "F1");
    EXPECT_EQ(usb.input().value_or("<none>"), "#230.0 010 24.00 50.0");

    ups.faults().rawRatingReply = QByteArray("#230.0 010 24.00 50.0\r");
    EXPECT_EQ(usb.output(3), "F1");
    ups.faults().rawRatingReply = QByteArray(4, '\0');
    EXPECT_EQ(usb.output(3), "F0") << "zero bytes alone are no reply";
    // A scripted reply stays in force until it is reset; after that the identity is built from the
    // state again.
    ups.faults().rawIdentityReply.reset();
    EXPECT_EQ(usb.output(2), "I1");
    EXPECT_EQ(usb.input().value_or("<none>"), ups.identityLine());
}

TEST_F(UpsModelTest, WithoutCarriageReturnRepliesStopAtTheirLastByteOnBothLinks) {
    ups.faults().carriageReturn = false;
    EXPECT_EQ(serial("F"), "#230.0 010 24.00 50.0");
    // statusLine() holds the line without a carriage return, and as the clock stands still a
    // second call builds the same text.
    EXPECT_EQ(serial("Q1"), ups.statusLine());
    EXPECT_EQ(serial("P"), " 25");
    // Over USB the library delivers them as they are, and acknowledges them as with a CR.
    UsbSession usb(ups, clock);
    ASSERT_TRUE(usb.open(1));
    EXPECT_EQ(usb.output(2), "I1");
    EXPECT_EQ(usb.input().value_or("<none>"), ups.identityLine());
    EXPECT_EQ(usb.output(3), "F1");
    EXPECT_EQ(usb.input().value_or("<none>"), "#230.0 010 24.00 50.0");
    ups.setUtilityFail(true);
    usb.output(1);
    EXPECT_EQ(usb.input().value_or("<none>"), ups.statusLine());
    // Index 38 is the first status digit, which utility fail sets.
    EXPECT_EQ(usb.input().value_or("").at(38), '1');

    ups.faults().carriageReturn = true;
    EXPECT_EQ(serial("F"), "#230.0 010 24.00 50.0\r");
}

// Commands need an open session: before open(1) succeeds, and again after close(), the identity
// query is acknowledged with I0.
TEST_F(UpsModelTest, UsbSessionOpensOnlyTheUpsKindAndHoldsTheReply) {
    UsbSession usb(ups, clock);
    EXPECT_FALSE(usb.open(2));
    EXPECT_EQ(usb.output(2), "I0");
    EXPECT_FALSE(usb.input());
    ASSERT_TRUE(usb.open(1));
    EXPECT_EQ(usb.output(2), "I1");
    EXPECT_EQ(usb.input().value_or(""), ups.identityLine());
    // The reply stays until the next command; commands without a reply clear it.
    EXPECT_TRUE(usb.input());
    EXPECT_EQ(usb.output(4), "");
    EXPECT_FALSE(usb.input());
    EXPECT_EQ(usb.output(3), "F1");

    // The delay runs on the virtual clock from the command on, and input() has nothing to give
    // until it is over.
    ups.faults().delayMs = 500;
    usb.output(1);
    EXPECT_FALSE(usb.input());
    clock.advance(500);
    EXPECT_EQ(usb.input().value_or("").left(1), "(");

    // The delay set above holds back replies only; the shutdown is active without the clock
    // moving.
    usb.text("S02R9999\r");
    EXPECT_TRUE(ups.state().shutdownActive);
    usb.close();
    EXPECT_EQ(usb.output(2), "I0");
}

TEST(EscapedBytes, KeepsEveryByteReadable) {
    EXPECT_EQ(escapedBytes("S2\r      "), "\"S2\\r      \"");
    // Seven bytes, counted by hand because the literal holds a zero byte.
    EXPECT_EQ(escapedBytes(QByteArray("a\"\\\n\t\x00\xff", 7)), "\"a\\\"\\\\\\n\\t\\x00\\xff\"");
}

TEST(FakeUsbDevice, PlaysTheUpsInProcessAndRecordsCalls) {
    VirtualClock clock;
    test::FakeUsbDevice device(clock);
    ASSERT_TRUE(device.script("kind 2"));
    // A refused line leaves kind 2 in place, which the next call relies on.
    EXPECT_FALSE(device.script("kind 3"));
    EXPECT_EQ(device.hidHandle(2).value, 1);

    // The buffers are filled beforehand, so that a call that writes them can be told from one that
    // leaves them alone.
    QByteArray ack = "xx";
    device.cmdOutput(UsbCommand::IdentityQuery, ack);
    EXPECT_EQ(ack, "I1");
    QByteArray reply(50, 'z'), result;
    ASSERT_TRUE(device.cmdInput(reply, result).ok);
    EXPECT_EQ(reply.size(), 50);
    // The buffer keeps its 50 bytes: 38 of identity, then 12 blanks in place of the old filling.
    EXPECT_EQ(reply, device.ups().identityLine().leftJustified(50, ' '));
    EXPECT_EQ(result, "sucess");

    // No reply: the reply buffer keeps what it held, the result word says so.
    device.script("answer off");
    device.cmdOutput(UsbCommand::StatusQuery, ack);
    const QByteArray before = reply;
    device.cmdInput(reply, result);
    EXPECT_EQ(reply, before);
    EXPECT_EQ(result, "failed");

    // The monitor's text is recorded as given and reaches the UPS as liborv.so sends it.
    device.script("answer on");
    QByteArray empty;
    device.cmdtest("SK02R9999", empty);
    // The text is kept as the caller gave it. parseCommandText refuses SK02R9999 as it stands, so
    // the shutdown found below shows that the device passes it on in another form.
    EXPECT_EQ(device.texts, QList<QByteArray>{"SK02R9999"});
    EXPECT_EQ(device.calls.last(), "Cmdtest \"SK02R9999\"");
    ASSERT_TRUE(device.ups().lastShutdown());
    EXPECT_EQ(device.ups().lastShutdown()->restoreMinutes, 9999);

    // A function named in this list fails when called, and the error names it.
    device.missingFunctions << "CmdInput";
    const UsbCallResult missing = device.cmdInput(reply, result);
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.error.contains("CmdInput"));
}

}  // namespace
}  // namespace lumora::sim
