#include <gtest/gtest.h>

#include "ShutdownCommand.h"

namespace lumora {
namespace {

struct CommandCase {
    const char* befoShutDownTime;  // nullptr: the key is missing
    LinkMode link;
    ShutdownForm form;
    QByteArray stored;
};

std::ostream& operator<<(std::ostream& os, const CommandCase& c) {
    return os << (c.befoShutDownTime ? c.befoShutDownTime : "(missing)") << " "
              << (c.link == LinkMode::Usb ? "USB" : "serial") << " "
              << (c.form == ShutdownForm::AcFailure ? "AC failure" : "manual/battery low");
}

class ShutdownCommandForms : public ::testing::TestWithParam<CommandCase> {};

TEST_P(ShutdownCommandForms, StoresExactlyNineBytes) {
    const CommandCase& c = GetParam();
    const QString text = c.befoShutDownTime ? QString::fromLatin1(c.befoShutDownTime) : QString();
    const QByteArray stored = BuildShutdownCommand(c.form, c.link, text);
    EXPECT_EQ(stored.size(), kShutdownCommandLength);
    EXPECT_EQ(stored, c.stored);
}

constexpr auto Ac = ShutdownForm::AcFailure;
constexpr auto Manual = ShutdownForm::ManualOrBatteryLow;
constexpr auto Usb = LinkMode::Usb;
constexpr auto Serial = LinkMode::Serial;

INSTANTIATE_TEST_SUITE_P(
    Table, ShutdownCommandForms,
    ::testing::Values(
        // The serial forms carry the minutes in two digits, as a Q1 UPS reads them.
        CommandCase{"120", Serial, Ac, "S02\r     "}, CommandCase{"120", Usb, Ac, "SK02\r    "},
        CommandCase{"120", Serial, Manual, "S02R9999\r"},
        CommandCase{"120", Usb, Manual, "SK02R9999"},  // the CR falls to the cut
        CommandCase{"600", Serial, Ac, "S10\r     "}, CommandCase{"600", Usb, Ac, "SK10\r    "},
        CommandCase{"600", Serial, Manual, "S10R9999\r"},
        CommandCase{"600", Usb, Manual, "SK10R9999"},
        // A delay that is not whole minutes: rounded up on the serial link, so the UPS waits at
        // least as long as asked and the command keeps its CR; on USB, no "K", and the library
        // reads the fraction.
        CommandCase{"30", Serial, Ac, "S01\r     "}, CommandCase{"30", Usb, Ac, "S0.5\r    "},
        CommandCase{"30", Serial, Manual, "S01R9999\r"},
        CommandCase{"30", Usb, Manual, "S0.5R9999"}, CommandCase{"90", Serial, Ac, "S02\r     "},
        CommandCase{"90", Usb, Ac, "S1.5\r    "}, CommandCase{"90", Serial, Manual, "S02R9999\r"},
        // Beyond the ten minutes a UPS takes: the longest it takes.
        CommandCase{"601", Serial, Ac, "S10\r     "},
        CommandCase{"3600", Serial, Manual, "S10R9999\r"},
        // No usable value: the first-run 120 seconds, never an immediate cut ("S0").
        CommandCase{nullptr, Serial, Ac, "S02\r     "}, CommandCase{nullptr, Usb, Ac, "SK02\r    "},
        CommandCase{"", Serial, Manual, "S02R9999\r"}, CommandCase{"", Usb, Manual, "SK02R9999"},
        CommandCase{"abc", Usb, Ac, "SK02\r    "}, CommandCase{"0", Serial, Ac, "S02\r     "},
        CommandCase{"-60", Serial, Ac, "S02\r     "},
        // A hand-edited value with blanks around it still reads as its number.
        CommandCase{" 180 ", Usb, Ac, "SK03\r    "},
        CommandCase{" 180 ", Serial, Ac, "S03\r     "}));

TEST(ShutDownDelay, MinutesAndTheirTexts) {
    EXPECT_EQ(ShutDownDelayMinutes(u"120"), 2.0);
    EXPECT_EQ(ShutDownDelayMinutes(u"30"), 0.5);
    EXPECT_EQ(ShutDownDelayMinutes(u""), 2.0);
    EXPECT_EQ(shutDownDelayText(0.5), "0.5");
    EXPECT_EQ(shutDownDelayText(10), "10");
    EXPECT_EQ(usbDelayText("2"), "K02");
    EXPECT_EQ(usbDelayText("10"), "K10");
    EXPECT_EQ(usbDelayText("0.5"), "0.5");
    EXPECT_EQ(usbDelayText("100"), "100");
}

// The UPS's delay read back from the nine bytes that went out, in every form, as long as the UPS
// waits: the serial forms and the schedule's carry whole minutes; on USB the device library sends
// a delay of a minute or more in whole minutes and a shorter one in tenths, each rounded up.
TEST(ShutdownCommandDelay, ReadsTheMinutesOfEveryForm) {
    struct Case {
        const char* befo;
        double serial;
        double usb;
    };
    for (const Case c : {Case{"60", 1, 1}, Case{"120", 2, 2}, Case{"600", 10, 10},
                         Case{"30", 1, 0.5}, Case{"90", 2, 2}}) {
        SCOPED_TRACE(c.befo);
        const QString befo = QString::fromLatin1(c.befo);
        for (const ShutdownForm form : {ShutdownForm::AcFailure, ShutdownForm::ManualOrBatteryLow}) {
            EXPECT_EQ(shutdownCommandDelayMinutes(BuildShutdownCommand(form, LinkMode::Usb, befo)),
                      c.usb);
            EXPECT_EQ(
                shutdownCommandDelayMinutes(BuildShutdownCommand(form, LinkMode::Serial, befo)),
                c.serial);
        }
        for (const LinkMode link : {LinkMode::Usb, LinkMode::Serial})
            EXPECT_EQ(shutdownCommandDelayMinutes(BuildScheduleCommand(link, befo, 30)), c.serial);
    }
    EXPECT_EQ(shutdownCommandDelayMinutes("RS.5R0030"), 0.5);
    EXPECT_EQ(shutdownCommandDelayMinutes("S0.25\r    "), 0.3);
    EXPECT_EQ(shutdownCommandDelayMinutes("SK00\r    "), 0.2);
    for (const char* nothing : {"", "         ", "T05\r     ", "SK\r      ", "S.\r      "})
        EXPECT_EQ(shutdownCommandDelayMinutes(nothing), std::nullopt) << nothing;
}

TEST(StoredShutdownCommand, TrimsOnlyBlanksThenPadsOrCuts) {
    EXPECT_EQ(storedShutdownCommand("  S2\r  "), QByteArray("S2\r      "));
    EXPECT_EQ(storedShutdownCommand("S123456789\r"), QByteArray("S12345678"));
    EXPECT_EQ(storedShutdownCommand(""), QByteArray(9, ' '));
}

struct ScheduleCase {
    const char* befoShutDownTime;
    LinkMode link;
    std::optional<int> restoreMinutes;
    QByteArray stored;
};

std::ostream& operator<<(std::ostream& os, const ScheduleCase& c) {
    return os << (c.befoShutDownTime ? c.befoShutDownTime : "(missing)") << " "
              << (c.link == LinkMode::Usb ? "USB" : "serial") << " restore "
              << (c.restoreMinutes ? std::to_string(*c.restoreMinutes) : "none");
}

class ScheduleCommandForms : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(ScheduleCommandForms, StoresExactlyNineBytes) {
    const ScheduleCase& c = GetParam();
    const QString text = c.befoShutDownTime ? QString::fromLatin1(c.befoShutDownTime) : QString();
    EXPECT_EQ(BuildScheduleCommand(c.link, text, c.restoreMinutes), c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScheduleCommandForms,
    ::testing::Values(
        ScheduleCase{"120", Usb, 123, "RS02R0123"}, ScheduleCase{"120", Serial, 123, "S02R0123\r"},
        ScheduleCase{"120", Usb, std::nullopt, "RS02R9999"},
        ScheduleCase{"120", Serial, std::nullopt, "S02R9999\r"},
        ScheduleCase{"600", Usb, 1, "RS10R0001"}, ScheduleCase{"600", Serial, 9998, "S10R9998\r"},
        // Not later than now, or a day or more away: no restore.
        ScheduleCase{"120", Usb, 0, "RS02R9999"}, ScheduleCase{"120", Serial, -960, "S02R9999\r"},
        ScheduleCase{"120", Serial, 9999, "S02R9999\r"},
        // A hand-edited delay: whole minutes, rounded up, from 1 to 10; the command keeps its end.
        ScheduleCase{"30", Usb, 30, "RS01R0030"}, ScheduleCase{"30", Serial, 30, "S01R0030\r"},
        ScheduleCase{"90", Usb, 30, "RS02R0030"}, ScheduleCase{"90", Serial, 30, "S02R0030\r"},
        ScheduleCase{"601", Serial, 30, "S10R0030\r"}, ScheduleCase{"3600", Usb, 30, "RS10R0030"},
        ScheduleCase{nullptr, Usb, std::nullopt, "RS02R9999"},
        ScheduleCase{nullptr, Serial, std::nullopt, "S02R9999\r"}));

}  // namespace
}  // namespace lumora
