// The Q1 transports of liborv.so on scripted primitives: what goes out on the wire, what
// comes back to the library's calls, and what happens when a device misbehaves.

#include <gtest/gtest.h>

#include "ScriptCommand.h"
#include "ScriptedUsbPrimitives.h"
#include "UpsModel.h"
#include "UsbQ1Link.h"
#include "UsbSession.h"
#include "VirtualClock.h"

namespace orv {
namespace {

using test::ScriptedHid;
using test::ScriptedStrings;

const std::string kStatus = "(230.0 230.0 230.0 034 50.0 27.4 25.0 00001000";
const std::string kIdentity = "#INNO TECH       UPS 1000   V1.0      ";
// A unit behind a USB bridge ends its status line (46 bytes) and rating (21) with no CR.
const std::string kBridgeStatus = "(227.0 120.0 000.0 000 49.9 2.28 25.0 00000001";
const std::string kBridgeRating = "#230.0 008 24.00 50.0";

// A reply cut into 8-byte reports, the last one zero-padded after the carriage return (or after
// the reply's last byte, for a unit that sends no carriage return).
std::vector<std::string> reports(const std::string& reply, bool carriageReturn = true) {
    std::string wire = carriageReturn ? reply + '\r' : reply;
    wire.append((8 - wire.size() % 8) % 8, '\0');
    std::vector<std::string> out;
    for (std::size_t at = 0; at < wire.size(); at += 8) out.push_back(wire.substr(at, 8));
    return out;
}

class HidTransport : public ::testing::Test {
protected:
    HidTransport() {
        hid.devices = {{0x0665, 0x5161, "", "/dev/hidraw3"}};
        hid.replies["Q1"] = reports(kStatus);
        hid.replies["I"] = reports(kIdentity);
        hid.replies["F"] = reports("#230.0 004 12.00 50.0");
    }
    ScriptedHid hid;
    ScriptedStrings strings;
    OrvSettings settings;
    UsbQ1Link link{hid, strings, [this] { return settings; }};
};

TEST_F(HidTransport, CommandsGoOutAsZeroPaddedReportsAndRepliesComeBackWhole) {
    ASSERT_TRUE(link.open(1));
    EXPECT_EQ(hid.openPath, "/dev/hidraw3");

    // Status: nothing to acknowledge; the reply waits for the read, without CR and padding.
    EXPECT_EQ(link.output(1), "");
    EXPECT_EQ(link.input(), kStatus);
    EXPECT_EQ(link.input(), kStatus) << "a second read gives the same reply";
    const std::vector<std::uint8_t> q1 = {0, 'Q', '1', '\r', 0, 0, 0, 0, 0};
    ASSERT_EQ(hid.written.size(), 1u);
    EXPECT_EQ(hid.written[0], q1);

    EXPECT_EQ(link.output(2), "I1");
    EXPECT_EQ(link.input(), kIdentity);
    EXPECT_EQ(link.output(3), "F1");
    EXPECT_EQ(link.input(), "#230.0 004 12.00 50.0");

    // Commands without a reply, then free text: "as given", cut at its own CR and ended by
    // one; a text longer than a report takes several.
    for (int number : {4, 5, 7, 8}) link.output(number);
    hid.written.clear();
    link.text("S.5R0010\r");
    const std::vector<std::vector<std::uint8_t>> shutdown = {
        {0, 'S', '.', '5', 'R', '0', '0', '1', '0'}, {0, '\r', 0, 0, 0, 0, 0, 0, 0}};
    EXPECT_EQ(hid.written, shutdown);
    EXPECT_EQ(hid.commands,
              (std::vector<std::string>{"Q1", "I", "F", "T", "TL", "CT", "P", "S.5R0010"}));
    EXPECT_EQ(link.input(), std::nullopt) << "no reply is read after free text";
}

TEST_F(HidTransport, StaleReportsQueuedBeforeACommandAreDrainedFirst) {
    ASSERT_TRUE(link.open(1));
    // The tail of an earlier reply and an unasked answer are already waiting.
    hid.queueNow({"00001000", "\r\0\0\0\0\0\0\0", "(NAK\r\0\0\0"});
    EXPECT_EQ(link.output(2), "I1");
    EXPECT_EQ(link.input(), kIdentity);
    link.output(1);
    EXPECT_EQ(link.input(), kStatus);
}

TEST_F(HidTransport, RepliesWithoutCarriageReturnAreDeliveredWhereTheyStop) {
    ASSERT_TRUE(link.open(1));
    // Zero padding after the last byte ends the reply at once.
    hid.replies["Q1"] = reports(kBridgeStatus, false);
    hid.replies["F"] = reports(kBridgeRating, false);
    std::int64_t start = hid.now;
    EXPECT_EQ(link.output(3), "F1");
    EXPECT_EQ(link.input(), kBridgeRating);
    link.output(1);
    EXPECT_EQ(link.input(), kBridgeStatus);
    EXPECT_LT(hid.now - start, Q1Channel::kReplyBoundMs) << "no wait for a CR that never comes";

    // Reports that fill up to their last byte, and then nothing: the reply is what came once
    // the bound is over.
    hid.replies["I"] = {"#INNO TE", "CH      "};
    start = hid.now;
    EXPECT_EQ(link.output(2), "I1");
    EXPECT_EQ(link.input(), "#INNO TECH      ");
    EXPECT_EQ(hid.now - start, Q1Channel::kReplyBoundMs);
    hid.replies["Q1"] = {"(227.0 1", "20.0 000", ".0 000 4", "9.9 2.28", " 25.0 00", "00000100"};
    link.output(1);
    EXPECT_EQ(link.input(), "(227.0 120.0 000.0 000 49.9 2.28 25.0 0000000100");

    // With a CR as before, also when the CR comes in a report of its own after padding; that
    // report does not become the next command's reply.
    hid.replies["Q1"] = {"(230.0 2",
                         "30.0 230",
                         ".0 034 5",
                         "0.0 27.4",
                         " 25.0 00",
                         std::string("001000\0\0", 8),
                         std::string("\r\0\0\0\0\0\0\0", 8)};
    for (int i = 0; i < 2; ++i) {
        link.output(1);
        EXPECT_EQ(link.input(), kStatus);
        hid.now += 300;  // the monitor waits at least this long before its next command
    }
}

// Every reply ups-sim gives, in each state it can be put in and disturbed as it can disturb
// them, comes through as the text the unit sent, with its CR or without.
TEST_F(HidTransport, EveryReplyOfTheSimulatorComesThroughWithAndWithoutCr) {
    lumora::VirtualClock clock;
    lumora::sim::UpsModel ups(clock);
    lumora::sim::UsbSession session(ups, clock);
    ASSERT_TRUE(session.open(1));
    std::vector<std::string> sent;
    const std::vector<std::vector<const char*>> states = {
        {},
        {"utility fail", "battery low"},
        {"sensor off", "bypass on", "fault on", "standby on", "selftest on", "beeper on"},
        {"kind 2", "set rated-voltage 120", "set rated-battery 36"},
        {"set input 9999", "set load 999", "set battery 0", "set temperature 999"},
        {"garbage 4"},
        {"truncate 4"},
    };
    for (const auto& lines : states) {
        for (const char* line : lines)
            ASSERT_TRUE(lumora::sim::runScriptLine(ups, QString::fromLatin1(line)).ok) << line;
        if (ups.state().deviceKind == 2) {
            ASSERT_TRUE(session.open(2));
        }
        for (const int number : {1, 2, 3, 8}) {
            session.output(number);
            const QByteArray reply = session.input().value_or(QByteArray());
            ASSERT_FALSE(reply.isEmpty()) << number;
            sent.emplace_back(reply.constData(), std::size_t(reply.size()));
        }
    }
    ASSERT_TRUE(link.open(1));
    for (const std::string& reply : sent) {
        for (const bool carriageReturn : {true, false}) {
            hid.replies["Q1"] = reports(reply, carriageReturn);
            link.output(1);
            EXPECT_EQ(link.input(), reply) << (carriageReturn ? "with CR" : "without CR");
        }
    }
}

TEST_F(HidTransport, NoReplyAtAllGivesNothingAfterItsBoundAndTheDeviceStaysOpen) {
    ASSERT_TRUE(link.open(1));
    hid.replies["I"] = {};
    hid.replies["Q1"] = {std::string(8, '\0')};  // padding alone is no reply
    const std::int64_t start = hid.now;
    EXPECT_EQ(link.output(2), "I0");
    EXPECT_EQ(hid.now - start, Q1Channel::kReplyBoundMs);
    EXPECT_EQ(link.input(), std::nullopt);
    link.output(1);
    EXPECT_EQ(link.input(), std::nullopt);
    EXPECT_EQ(hid.now - start, 2 * Q1Channel::kReplyBoundMs);

    EXPECT_TRUE(link.isOpen());
    hid.replies["Q1"] = reports(kStatus);
    link.output(1);
    EXPECT_EQ(link.input(), kStatus);
}

TEST_F(HidTransport, ADeviceGoneMidReplyIsClosedAndOpensAgain) {
    ASSERT_TRUE(link.open(1));
    hid.replies["Q1"] = {"(230.0 2"};
    link.output(1);
    hid.queueGone(20);
    EXPECT_EQ(link.input(), std::nullopt);
    EXPECT_FALSE(link.isOpen());

    // Closed: the identity finds no UPS, and nothing more is written.
    const std::size_t writes = hid.written.size();
    EXPECT_EQ(link.output(2), "I0");
    EXPECT_EQ(link.output(3), "F0");
    EXPECT_EQ(hid.written.size(), writes);

    // The monitor's next connect opens it again.
    hid.replies["Q1"] = reports(kStatus);
    ASSERT_TRUE(link.open(1));
    link.output(1);
    EXPECT_EQ(link.input(), kStatus);
    EXPECT_EQ(hid.opened.size(), 2u);
}

TEST_F(HidTransport, AFailedWriteClosesTheDevice) {
    ASSERT_TRUE(link.open(1));
    hid.openPath.clear();  // unplugged between two commands
    EXPECT_EQ(link.output(2), "I0");
    EXPECT_FALSE(link.isOpen());
}

TEST_F(HidTransport, DeviceChoiceFollowsTheSettings) {
    hid.devices = {{0x046d, 0xc52b, "", "/dev/hidraw0"},  // a mouse receiver
                   {0x0665, 0x5161, "A1", "/dev/hidraw1"},
                   {0x0665, 0x5161, "B2", "/dev/hidraw2"},
                   {0x0f03, 0x0001, "", "/dev/hidraw4"}};
    // Without settings: the first supported UPS, and only as kind 1.
    EXPECT_FALSE(link.open(2));
    ASSERT_TRUE(link.open(1));
    EXPECT_EQ(hid.openPath, "/dev/hidraw1");

    settings = OrvSettings::parse("Device = 0665:5161\nSerial=B2\nKind=2\n");
    ASSERT_TRUE(link.open(2));
    EXPECT_EQ(hid.openPath, "/dev/hidraw2");

    // A device outside the built-in list, named in the settings.
    settings = OrvSettings::parse("# a unit of the same family\nDevice=0F03:0001\n");
    ASSERT_TRUE(link.open(1));
    EXPECT_EQ(hid.openPath, "/dev/hidraw4");

    settings = OrvSettings::parse("Device=0665:5161\nSerial=C3\n");
    EXPECT_FALSE(link.open(1));
}

TEST_F(HidTransport, AUpsWithoutRightsIsNamedAsDenied) {
    hid.openResults["/dev/hidraw3"] = OpenStatus::NoPermission;
    EXPECT_FALSE(link.open(1));
    EXPECT_EQ(link.deniedDevice(), "/dev/hidraw3");
    EXPECT_EQ(link.output(2), "I0");

    hid.openResults.clear();
    ASSERT_TRUE(link.open(1));
    EXPECT_EQ(link.deniedDevice(), "");

    hid.devices.clear();
    EXPECT_FALSE(link.open(1));
    EXPECT_EQ(link.deniedDevice(), "") << "no UPS at all is not a matter of rights";
}

TEST(OrvSettingsParse, KeysValuesAndMistakes) {
    const OrvSettings s = OrvSettings::parse(
        "device=0001:0000\nSERIAL = X 1\ntransport=String\nLanguageId=0x0407\nKind=3\n"
        "nonsense\nColor=red\n");
    EXPECT_EQ(s.vendor, 0x0001);
    EXPECT_EQ(s.product, 0x0000);
    EXPECT_EQ(s.serial, "X 1");
    EXPECT_EQ(s.family, UsbFamily::StringDescriptor);
    EXPECT_EQ(s.languageId, 0x0407);
    EXPECT_EQ(s.kind, 1) << "an unknown kind keeps the default";

    const OrvSettings bad = OrvSettings::parse("Device=0665\nLanguageId=zz\n");
    EXPECT_FALSE(bad.vendor);
    EXPECT_EQ(bad.languageId, 0x0409);
    EXPECT_FALSE(OrvSettings::load("/nonexistent/orv.conf").vendor);
}

class StringTransport : public ::testing::Test {
protected:
    StringTransport() {
        strings.devices = {{0x0001, 0x0000, "", "/dev/bus/usb/001/007"}};
        strings.descriptors[3] = ScriptedStrings::descriptor(kStatus + "\r");
        strings.descriptors[12] = ScriptedStrings::descriptor(kIdentity);
        strings.descriptors[13] = ScriptedStrings::descriptor("#230.0 004 12.00 50.0\r");
        for (std::uint8_t index : {4, 20, 11}) strings.descriptors[index] = "";
    }
    ScriptedHid hid;
    ScriptedStrings strings;
    OrvSettings settings;
    UsbQ1Link link{hid, strings, [this] { return settings; }};
};

TEST_F(StringTransport, EachCommandIsADescriptorIndexAndItsTextTheReply) {
    settings = OrvSettings::parse("LanguageId=0x0407");
    ASSERT_TRUE(link.open(1));
    EXPECT_EQ(strings.openPath, "/dev/bus/usb/001/007");

    EXPECT_EQ(link.output(2), "I1");
    EXPECT_EQ(link.input(), kIdentity);
    EXPECT_EQ(link.output(3), "F1");
    EXPECT_EQ(link.input(), "#230.0 004 12.00 50.0");
    link.output(1);
    EXPECT_EQ(link.input(), kStatus);
    for (int number : {4, 5, 7}) link.output(number);

    std::vector<int> indices;
    for (const auto& r : strings.requests) {
        indices.push_back(r.index);
        EXPECT_EQ(r.languageId, 0x0407);
        EXPECT_LE(r.length, 102);
    }
    EXPECT_EQ(indices, (std::vector<int>{12, 13, 3, 4, 20, 11}));

    // Commands without an index are not sent at all.
    strings.requests.clear();
    link.output(8);
    link.text("S.5R0010\r");
    EXPECT_TRUE(strings.requests.empty());
    EXPECT_EQ(link.input(), std::nullopt);
    EXPECT_TRUE(link.isOpen());
}

TEST_F(StringTransport, RepliesWithoutCarriageReturnAreDelivered) {
    strings.descriptors[3] = ScriptedStrings::descriptor(kBridgeStatus);
    // The rest of the descriptor zero-padded, as a fixed-size answer would be.
    strings.descriptors[13] = ScriptedStrings::descriptor(kBridgeRating + std::string(20, '\0'));
    ASSERT_TRUE(link.open(1));
    EXPECT_EQ(link.output(3), "F1");
    EXPECT_EQ(link.input(), kBridgeRating);
    link.output(1);
    EXPECT_EQ(link.input(), kBridgeStatus);
}

TEST_F(StringTransport, ADeviceReturningZerosGivesNoReply) {
    strings.descriptors[12] = std::string(102, '\0');
    strings.descriptors[3] = ScriptedStrings::descriptor(std::string(20, '\0'));
    ASSERT_TRUE(link.open(1));
    EXPECT_EQ(link.output(2), "I0");
    EXPECT_EQ(link.input(), std::nullopt);
    link.output(1);
    EXPECT_EQ(link.input(), std::nullopt);
    EXPECT_TRUE(link.isOpen());
}

TEST_F(StringTransport, AFailedTransferClosesTheDeviceAndRightsAreReported) {
    ASSERT_TRUE(link.open(1));
    strings.descriptors.erase(3);
    link.output(1);
    EXPECT_EQ(link.input(), std::nullopt);
    EXPECT_FALSE(link.isOpen());
    EXPECT_EQ(strings.openPath, "");

    strings.openResults["/dev/bus/usb/001/007"] = OpenStatus::NoPermission;
    EXPECT_FALSE(link.open(1));
    EXPECT_EQ(link.deniedDevice(), "/dev/bus/usb/001/007");
}

TEST_F(StringTransport, AHidUpsIsPreferredWhenBothAreThere) {
    hid.devices = {{0x0665, 0x5161, "", "/dev/hidraw3"}};
    ASSERT_TRUE(link.open(1));
    EXPECT_EQ(hid.openPath, "/dev/hidraw3");
    EXPECT_EQ(strings.openPath, "");

    settings = OrvSettings::parse("Device=0001:0000");
    ASSERT_TRUE(link.open(1));
    EXPECT_EQ(strings.openPath, "/dev/bus/usb/001/007");
    EXPECT_EQ(hid.openPath, "") << "the HID device was closed on the new open";
}

}  // namespace
}  // namespace orv
