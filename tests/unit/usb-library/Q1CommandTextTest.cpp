// liborv.so's reading of the monitor's free-text commands: the bytes a UPS speaking Q1 is sent
// for every text the monitor stores, and what is left as it was given.

#include <gtest/gtest.h>

#include "Q1CommandText.h"

namespace orv {
namespace {

struct TextCase {
    std::string_view monitorText;
    std::string_view sent;  // empty: not read, sent as given
};

std::string printable(std::string_view text) {
    std::string out;
    for (char c : text) out += c == '\r' ? std::string("\\r") : std::string(1, c);
    return '"' + out + '"';
}

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << printable(c.monitorText);
}

class Q1CommandTextTable : public ::testing::TestWithParam<TextCase> {};

TEST_P(Q1CommandTextTable, SendsTheQ1FormOrTheTextAsGiven) {
    const TextCase& c = GetParam();
    const UpsCommandText out = q1CommandText(c.monitorText);
    if (c.sent.empty()) {
        EXPECT_FALSE(out.read);
        EXPECT_EQ(printable(out.bytes), printable(c.monitorText));
    } else {
        EXPECT_TRUE(out.read);
        EXPECT_EQ(printable(out.bytes), printable(c.sent));
    }
}

INSTANTIATE_TEST_SUITE_P(
    StoredShutdownCommands, Q1CommandTextTable,
    ::testing::Values(
        // The nine stored characters of each countdown's USB form, delay 120 and 600 seconds.
        TextCase{"SK02\r    ", "S02\r"}, TextCase{"SK10\r    ", "S10\r"},
        TextCase{"SK02R9999", "S02R9999\r"}, TextCase{"SK10R9999", "S10R9999\r"},
        TextCase{"RS02R0030", "S02R0030\r"}, TextCase{"RS10R9999", "S10R9999\r"},
        TextCase{"RS02R0001", "S02R0001\r"},
        // The serial forms, old and new, read the same way.
        TextCase{"S2\r      ", "S02\r"}, TextCase{"S2R9999\r ", "S02R9999\r"},
        TextCase{"S10R9999\r", "S10R9999\r"}, TextCase{"S02R0030\r", "S02R0030\r"},
        TextCase{"S02\r     ", "S02\r"}));

INSTANTIATE_TEST_SUITE_P(
    OddDelays, Q1CommandTextTable,
    ::testing::Values(
        // 30 seconds: half a minute in the tenths a UPS takes, also after the cut of the CR.
        TextCase{"S0.5\r    ", "S.5\r"}, TextCase{"S0.5R9999", "S.5R9999\r"},
        TextCase{"RS.5R0030", "S.5R0030\r"},
        // 90 seconds: rounded up to whole minutes, never shorter than asked.
        TextCase{"S1.5\r    ", "S02\r"}, TextCase{"S1.5R9999", "S02R9999\r"},
        // 20 seconds, its text cut to nine characters: tenths rounded up.
        TextCase{"S0.333333", "S.4\r"},
        // Below the shortest delay a UPS takes, and beyond the longest.
        TextCase{"SK00\r    ", "S.2\r"}, TextCase{"S0.05\r", "S.2\r"},
        TextCase{"SK11\r    ", "S10\r"}, TextCase{"S16666.7\r", "S10\r"},
        TextCase{"S.95", "S01\r"}));

INSTANTIATE_TEST_SUITE_P(PaddingAndEnds, Q1CommandTextTable,
                         ::testing::Values(TextCase{"SK02", "S02\r"}, TextCase{"SK02\r", "S02\r"},
                                           TextCase{"SK02    ", "S02\r"},
                                           TextCase{"  SK02\r  ", "S02\r"},
                                           TextCase{"SK02R9999\r", "S02R9999\r"},
                                           TextCase{"SK02R9999\r\n", "S02R9999\r"},
                                           // Restore minutes of fewer digits are written in four.
                                           TextCase{"S02R30", "S02R0030\r"},
                                           TextCase{"S02R0", "S02R0001\r"}));

INSTANTIATE_TEST_SUITE_P(KeptAsTheyAre, Q1CommandTextTable,
                         ::testing::Values(TextCase{"T", "T\r"}, TextCase{"TL", "TL\r"},
                                           TextCase{"CT", "CT\r"}, TextCase{"T05", "T05\r"},
                                           TextCase{"T12", "T12\r"}, TextCase{"T99\r", "T99\r"},
                                           TextCase{"T.5", "T.5\r"}, TextCase{"Q1", "Q1\r"},
                                           TextCase{"I", "I\r"}, TextCase{"F", "F\r"},
                                           TextCase{"P", "P\r"}));

INSTANTIATE_TEST_SUITE_P(
    NotRead, Q1CommandTextTable,
    ::testing::Values(TextCase{"", ""}, TextCase{"   ", ""}, TextCase{"XYZ", ""},
                      TextCase{"T1.5", ""}, TextCase{"T5", ""}, TextCase{"T00", ""},
                      TextCase{"S", ""}, TextCase{"SK", ""}, TextCase{"SR9999", ""},
                      TextCase{"S02R", ""}, TextCase{"S02R12345", ""}, TextCase{"SKK02", ""},
                      TextCase{"S02X", ""}, TextCase{"S-1", ""}, TextCase{"S2\rXYZ", ""},
                      TextCase{"S0.5.5", ""}, TextCase{"s02", ""}));

}  // namespace
}  // namespace orv
