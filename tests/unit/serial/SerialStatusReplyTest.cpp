/*
 * Checks how one serial status line becomes the values kept for a UPS. cut() passes a reply, the
 * previous values, the rating and the sensor flag to cutStatusReply, and the tests compare the
 * verdict on the line, the values and the temperature flag. StatusFields builds a line from its
 * fields, so a test can spoil one field and keep the rest. A line that is not whole must leave the
 * previous values alone, while a field without a number keeps just its own. The last tests follow
 * the battery voltage to a count of 12-volt blocks and from there to a level; BatteryBlocks learns
 * across readings, so there the order of calls matters.
 */
#include <gtest/gtest.h>

#include <vector>

#include "SerialReplies.h"

using namespace lumora;
using lumora::test::StatusFields;

namespace {

constexpr double kRated24 = 24.0;  // two 12-volt blocks

// The values of the default StatusFields reply, for a 24-volt battery and a sensor.
SerialUpsStatus wellFormedValues() {
    SerialUpsStatus s;
    // 230.4 gives 230V: the text takes the whole volts, while the number below keeps the decimal.
    s.InputVoltageText = "230V";
    s.SerialInputVoltage = 230.4;
    s.OutputVoltageText = "220V";
    s.SerialOutputVoltage = 220.0;
    s.SerialLoadPercent = "45";
    s.LoadText = "45%";
    s.FrequencyText = "50.0HZ";
    s.SerialFrequency = "50.0";
    // 27.0 V on two blocks. The level runs from 10 V a block at 0 % to 14 V a block at 100 %, so
    // (27.0 - 20) / 8 gives 87.5 %.
    s.SerialBatteryVoltage = 27.0;
    s.SerialBatteryLevel = 87.5;
    s.BatteryLevelText = "87.5%";
    s.SerialTemperature = 25.0;
    // 25.0 * 9 / 5 + 32 = 77.0.
    s.TemperatureText = "77.0 F (25.0 C)";
    s.OffLineBit = 1;
    return s;
}

// A state no reply of these tests produces, to see which members a cut leaves alone.
SerialUpsStatus earlierValues() {
    // Each text and number here differs from wellFormedValues(), so a member that a whole line
    // fails to write, or that a bad line does write, shows in the comparison.
    SerialUpsStatus s;
    s.InputVoltageText = "111V";
    s.SerialInputVoltage = 111;
    s.OutputVoltageText = "112V";
    s.SerialOutputVoltage = 112;
    s.SerialLoadPercent = "13";
    s.LoadText = "13%";
    s.FrequencyText = "59.9HZ";
    s.SerialFrequency = "59.9";
    s.SerialBatteryVoltage = 25;
    s.SerialBatteryLevel = 62.5;
    s.BatteryLevelText = "62.5%";
    s.SerialTemperature = 31;
    s.TemperatureText = "87.8 F (31.0 C)";
    // With the bits at 1, a status digit 0 has to be written to its member; skipping it would
    // leave the 1 standing.
    s.AcFailBit = s.BatteryLowBit = s.BypassBit = s.UpsFaultBit = 1;
    s.OffLineBit = s.SelfTestBit = s.ShutdownBit = s.BeeperBit = 1;
    return s;
}

// Each call starts with fresh BatteryBlocks, so nothing learnt from the voltage of one reply
// reaches the next.
StatusReplyCut cut(const QByteArray& reply, const SerialUpsStatus& previous = earlierValues(),
                   bool sensor = true, double rated = kRated24) {
    BatteryBlocks blocks;
    return cutStatusReply(reply, previous, blocks, rated, sensor);
}

}  // namespace

TEST(SerialStatusReply, WellFormedReply) {
    const QByteArray reply = StatusFields().reply();
    // One bracket, fields of 5, 5, 5, 3, 4, 4, 4 and 8 characters, seven blanks between them and
    // the carriage return: 1 + 38 + 7 + 1 = 47. The columns used in the tests below rest on this
    // layout.
    ASSERT_EQ(reply.size(), 47);
    const StatusReplyCut c = cut(reply);
    EXPECT_EQ(c.line, StatusLine::Whole);
    EXPECT_TRUE(c.temperatureTaken);
    EXPECT_EQ(c.values, wellFormedValues());
}

// Varies one good line a little at a time. The verdict decides the rest: a whole line gives the
// full new values and a temperature, any other gives back the previous values and takes no
// temperature.
TEST(SerialStatusReply, OnlyALineOfTheWholeLayoutIsRead) {
    const SerialUpsStatus before = earlierValues();
    const SerialUpsStatus good = wellFormedValues();
    const QByteArray reply = StatusFields().reply();
    // Starts from the default fields and lets change alter one of them, so the bracket, the blanks
    // and the carriage return stay right and that field alone is at odds with the layout.
    const auto with = [](auto change) {
        StatusFields f;
        change(f);
        return f.reply();
    };
    // Works on a copy, because the other cases still need reply whole.
    const auto insertedAt = [&](qsizetype at, char byte) {
        QByteArray r = reply;
        r.insert(at, byte);
        return r;
    };

    struct Case {
        const char* name;
        QByteArray reply;
        StatusLine line;
    };
    // One blank before the bracket and bytes behind the carriage return are accepted. A line that
    // lacks just its carriage return is Unfinished, but an empty reply is Bad. The byte inserted
    // at 47 - 9 = 38 puts a ninth digit in front of the bits. The garbage has 45 characters
    // between bracket and carriage return, as a good line has, so the right length does not make a
    // line whole.
    const Case cases[] = {
        {"whole", reply, StatusLine::Whole},
        {"one blank before the bracket", " " + reply, StatusLine::Whole},
        {"line feed after the carriage return", reply + "\n", StatusLine::Whole},
        {"part of another reply behind it", reply + reply.left(20), StatusLine::Whole},
        {"nothing at all", "", StatusLine::Bad},
        {"all but the carriage return", reply.chopped(1), StatusLine::Unfinished},
        {"two blanks before the bracket", "  " + reply, StatusLine::Bad},
        {"star for the bracket", "*" + reply.mid(1), StatusLine::Bad},
        {"no bracket", reply.mid(1), StatusLine::Bad},
        {"a line feed before the bracket", "\n" + reply, StatusLine::Bad},
        {"NAK", "NAK\r", StatusLine::Bad},
        {"bracket and carriage return", "(\r", StatusLine::Bad},
        {"cut to 36 with its carriage return", reply.left(35) + "\r", StatusLine::Bad},
        {"one byte too long before the bits", insertedAt(reply.size() - 9, '0'), StatusLine::Bad},
        {"a five-digit load", with([](StatusFields& f) { f.load = "00045"; }), StatusLine::Bad},
        {"nine status digits", with([](StatusFields& f) { f.bits = "100010000"; }),
         StatusLine::Bad},
        {"a status digit 2", with([](StatusFields& f) { f.bits = "00201000"; }), StatusLine::Bad},
        {"a status character that is no digit", with([](StatusFields& f) { f.bits = "1?001000"; }),
         StatusLine::Bad},
        {"two blanks between fields", with([](StatusFields& f) { f.frequency = "50.0 "; }),
         StatusLine::Bad},
        {"garbage of the right length",
         "(" + QByteArray("#$%&'*+,/:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^") + "\r", StatusLine::Bad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StatusReplyCut result = cut(c.reply);
        EXPECT_EQ(result.line, c.line);
        // The values handed in come from the default argument of cut(), which equals before.
        EXPECT_EQ(result.values, c.line == StatusLine::Whole ? good : before);
        EXPECT_EQ(result.temperatureTaken, c.line == StatusLine::Whole);
    }
}

// A field that holds no number, in a line that keeps the whole layout.
struct NoNumberCase {
    const char* name;
    StatusFields line;
    // A pointer to the member to spoil: one loop can write to whichever field it names, and
    // withFieldKept() compares it to learn which field that was.
    QByteArray StatusFields::*field;
    // Has to be as wide as the field it replaces. With another width the line would fail on its
    // layout, and the reading of the field would not be tested.
    QByteArray noNumber;
};

// The lines units without a temperature sensor send, on mains and on battery, and lines with a
// field left blank or garbled.
std::vector<NoNumberCase> noNumberCases() {
    // The temperature is not named here or in onBattery, so it keeps the number StatusFields gives
    // it until a case replaces it.
    const StatusFields onMains{.input = "244.2",
                               .fault = "000.0",
                               .output = "244.2",
                               .load = "001",
                               .frequency = "50.1",
                               .battery = "27.7",
                               .bits = "00001001"};
    const StatusFields onBattery{.input = "000.0",
                                 .fault = "238.1",
                                 .output = "228.0",
                                 .load = "001",
                                 .frequency = "00.0",
                                 .battery = "25.7",
                                 .bits = "10001001"};
    // A blank field looks just like the separators around it, so these lines can be read only by
    // column, not by splitting them at blanks.
    return {
        {"--.- on mains", onMains, &StatusFields::temperature, "--.-"},
        {"--.- on battery", onBattery, &StatusFields::temperature, "--.-"},
        {"a blank temperature", onBattery, &StatusFields::temperature, "    "},
        {"a blank load", StatusFields(), &StatusFields::load, "   "},
        {"a blank input voltage", onBattery, &StatusFields::input, "     "},
        {"a blank battery voltage", StatusFields(), &StatusFields::battery, "    "},
        {"a blank-padded frequency", StatusFields(), &StatusFields::frequency, " -- "},
        {"letters for the output voltage", StatusFields(), &StatusFields::output, "ab.cd"},
        {"no number for the fault voltage", onBattery, &StatusFields::fault, "---.-"},
    };
}

// What a line with that field left out leaves: the values of the same line with a number there,
// but the members of that field as they were; a temperature without a number reads as from a
// unit without a sensor.
SerialUpsStatus withFieldKept(SerialUpsStatus s, QByteArray StatusFields::*field,
                              const SerialUpsStatus& before) {
    // The fault voltage has no branch here: when it holds no number, the expected values are those
    // of the numbered line, unchanged.
    if (field == &StatusFields::input) {
        s.InputVoltageText = before.InputVoltageText;
        s.SerialInputVoltage = before.SerialInputVoltage;
    } else if (field == &StatusFields::output) {
        s.OutputVoltageText = before.OutputVoltageText;
        s.SerialOutputVoltage = before.SerialOutputVoltage;
    } else if (field == &StatusFields::load) {
        s.SerialLoadPercent = before.SerialLoadPercent;
        s.LoadText = before.LoadText;
    } else if (field == &StatusFields::frequency) {
        s.FrequencyText = before.FrequencyText;
        s.SerialFrequency = before.SerialFrequency;
    } else if (field == &StatusFields::battery) {
        // The level is worked out from the voltage, so it stays together with it. Reading a blank
        // as 0 V would show an empty battery instead.
        s.SerialBatteryVoltage = before.SerialBatteryVoltage;
        s.SerialBatteryLevel = before.SerialBatteryLevel;
        s.BatteryLevelText = before.BatteryLevelText;
    } else if (field == &StatusFields::temperature) {
        // The number stays as with the other fields, but the text does not: an old temperature
        // must not look like a current one.
        s.SerialTemperature = before.SerialTemperature;
        s.TemperatureText = QStringLiteral("N/A");
    }
    return s;
}

// Cuts each line twice, with the field spoilt and with its number, and expects the two to differ
// in the members of that field alone. The numbered cut serves as the standard, so no case needs
// its own list of values, and it is made with the same sensor setting.
TEST(SerialStatusReply, AFieldWithNoNumberKeepsItsLastValueAndTheLineIsRead) {
    const SerialUpsStatus before = earlierValues();
    for (const NoNumberCase& c : noNumberCases()) {
        for (const bool sensor : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.name << (sensor ? ", sensor" : ", no sensor"));
            StatusFields line = c.line;
            line.*c.field = c.noNumber;
            const StatusReplyCut result = cut(line.reply(), before, sensor);
            ASSERT_EQ(result.line, StatusLine::Whole) << line.reply().toStdString();
            const StatusReplyCut numbered = cut(c.line.reply(), before, sensor);
            EXPECT_EQ(result.values, withFieldKept(numbered.values, c.field, before));
            // The flag needs both a sensor and a number in the temperature field. A blank load
            // leaves it true; --.- for the temperature does not.
            EXPECT_EQ(result.temperatureTaken, sensor && c.field != &StatusFields::temperature);
        }
    }
}

TEST(SerialStatusReply, NoCutOfAWholeLineYieldsAValueOrABit) {
    // Lines as units send them on mains, on battery, with a low battery and with fields that
    // hold no number; every cut of each, closed by a carriage return or not, and each with one
    // byte dropped, is no status line at all.
    std::vector<QByteArray> lines;
    for (const char* bits : {"00001000", "10001000", "11001000", "01000000"}) {
        StatusFields f;
        f.bits = bits;
        lines.push_back(f.reply());
    }
    for (const NoNumberCase& c : noNumberCases()) {
        StatusFields f = c.line;
        f.*c.field = c.noNumber;
        lines.push_back(f.reply());
    }
    for (const QByteArray& whole : lines) {
        // Stops one short of the last byte, because left(46) with a carriage return added would be
        // the whole line again. A line of 47 bytes is tried at lengths 0 to 45.
        for (qsizetype length = 0; length < whole.size() - 1; ++length) {
            SCOPED_TRACE(testing::Message() << whole.toStdString() << " cut to " << length);
            const QByteArray part = whole.left(length);
            QByteArray dropped = whole;
            // A byte lost on the way moves what follows it by one column. The 46 bytes left still
            // end in a carriage return, so a look at the ending alone would accept them.
            dropped.remove(length, 1);
            for (const QByteArray& reply : {part + "\r", part, dropped}) {
                const StatusReplyCut result = cut(reply);
                // Asks for anything but Whole, not for Bad, because a part without its carriage
                // return may also be Unfinished.
                EXPECT_NE(result.line, StatusLine::Whole);
                EXPECT_EQ(result.values, earlierValues());
            }
        }
    }
}

TEST(SerialStatusReply, TextForms) {
    struct Case {
        StatusFields fields;
        const char* input;
        const char* load;
        const char* frequency;
    };
    const auto fields = [](QByteArray in, QByteArray load, QByteArray freq) {
        StatusFields f;
        f.input = in;
        f.load = load;
        f.frequency = freq;
        return f;
    };
    // The voltage text is what stands before the point: 220.5 gives 220V and 098.0 keeps its
    // leading zero, but a zero in either form becomes 0V. The load drops its leading zeros. The
    // frequency stays as sent, except that zero turns into 0 HZ, with a blank.
    const Case cases[] = {
        {fields("220.5", "045", "50.0"), "220V", "45%", "50.0HZ"},
        {fields("098.0", "007", "60.1"), "098V", "7%", "60.1HZ"},
        {fields("000.0", "000", "00.0"), "0V", "0%", "0 HZ"},
        {fields("  0  ", "100", " 0  "), "0V", "100%", "0 HZ"},
        {fields("-12.0", "120", "-1.0"), "-12V", "120%", "-1.0HZ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields.reply().toStdString());
        const SerialUpsStatus s = cut(c.fields.reply()).values;
        EXPECT_EQ(s.InputVoltageText, c.input);
        EXPECT_EQ(s.LoadText, c.load);
        EXPECT_EQ(s.FrequencyText, c.frequency);
    }
    StatusFields f;
    f.frequency = "49.9";
    f.load = "007";
    EXPECT_EQ(cut(f.reply()).values.SerialFrequency, "49.9");
    EXPECT_EQ(cut(f.reply()).values.SerialLoadPercent, "7");
}

TEST(SerialStatusReply, Temperature) {
    // Fahrenheit is written with at least two whole digits after the sign: -20 gives -4, written
    // -04.0, and -18 gives -0.4, written -00.4, where the sign must survive a whole part of zero.
    // The Celsius part repeats the field as sent, blanks included.
    const std::pair<QByteArray, QString> cases[] = {
        {"25.0", "77.0 F (25.0 C)"},  {"05.0", "41.0 F (05.0 C)"},  {"-5.0", "23.0 F (-5.0 C)"},
        {"-20.", "-04.0 F (-20. C)"}, {"85.0", "185.0 F (85.0 C)"}, {"-18.", "-00.4 F (-18. C)"},
        {"  .5", "32.9 F (  .5 C)"},
    };
    for (const auto& [field, text] : cases) {
        StatusFields f;
        f.temperature = field;
        const StatusReplyCut c = cut(f.reply());
        EXPECT_TRUE(c.temperatureTaken);
        EXPECT_EQ(c.values.TemperatureText, text) << field.toStdString();
        EXPECT_EQ(c.values.SerialTemperature, field.trimmed().toDouble());
    }
    // Without a sensor the text is "N/A" and the number stays.
    const StatusReplyCut none = cut(StatusFields().reply(), earlierValues(), false);
    EXPECT_FALSE(none.temperatureTaken);
    EXPECT_EQ(none.values.TemperatureText, "N/A");
    EXPECT_EQ(none.values.SerialTemperature, earlierValues().SerialTemperature);
}

TEST(SerialStatusReply, BatteryLevelFromTheRatedBlocks) {
    struct Case {
        double rated;
        double volts;
        double level;
        const char* text;
    };
    // The level is (volts - 10 * blocks) / (4 * blocks) * 100, held between 0 and 100. 24.5 V on
    // two blocks is 4.5 / 8, or 56.25. The rating decides the blocks when it has one: 12.0 V at 24
    // V rated is an empty battery, not one block at half. A reading per cell is first multiplied
    // by 6 * blocks, so 2.25 V at 24 V rated counts as 27.0 V.
    const Case cases[] = {
        {24, 28.5, 100, "100%"},
        {24, 28.0, 100, "100%"},
        {24, 24.5, 56.25, "56.2%"},
        {24, 24.0, 50, "50.0%"},
        {24, 21.0, 12.5, "12.5%"},
        {24, 20.5, 6.25, "6.25%"},
        {24, 20.0, 0, "0.0%"},
        {24, 12.0, 0, "0.0%"},
        {24, -5.0, 0, "0.0%"},
        {12, 12.0, 50, "50.0%"},
        {36, 36.0, 50, "50.0%"},
        {96, 96.0, 50, "50.0%"},
        {18, 24.0, 50, "50.0%"},  // 1.5 blocks round to 2
        {30, 24.0, 50, "50.0%"},  // 2.5 blocks round to 2
        {42, 48.0, 50, "50.0%"},  // 3.5 blocks round to 4
        // Per cell: six cells a block.
        {24, 2.25, 87.5, "87.5%"},
        {24, 2.50, 100, "100%"},
        {36, 2.0, 50, "50.0%"},
        {48, 2.25, 87.5, "87.5%"},
        {24, 1.5, 0, "0.0%"},
        // No rating, or one of no whole block: the blocks of the reading.
        {0, 13.0, 75, "75.0%"},
        {6, 27.0, 87.5, "87.5%"},
        {0, 2.25, 87.5, "87.5%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rated << " V rated, " << c.volts << " V");
        // New for each case, since without a rating the object would carry its blocks into the
        // next one.
        BatteryBlocks blocks;
        const BatteryBlocks::Reading battery = blocks.reading(c.volts, c.rated, true);
        const BatteryLevelReading reading = batteryLevelFromVoltage(battery.volts, battery.blocks);
        EXPECT_NEAR(reading.level, c.level, 1e-9);
        EXPECT_EQ(reading.text, c.text);
    }
    // The number is cut to four characters, not rounded, so 99.99 stays below 100 and 56.25
    // becomes 56.2. A whole level below 100 gets one decimal.
    const std::pair<double, QString> texts[] = {
        {56.25, "56.2%"}, {5.5, "5.5%"},    {7, "7.0%"},
        {50, "50.0%"},    {100, "100%"},    {0, "0.0%"},
        {0.5, "0.5%"},    {99.99, "99.9%"}, {1.0 / 3 * 100, "33.3%"},
    };
    for (const auto& [level, text] : texts) EXPECT_EQ(batteryLevelText(level), text) << level;

    // A whole line with a per-cell reading: a full battery on mains is no empty one.
    StatusFields perCell;
    // 48 V rated is four blocks or 24 cells: 2.35 * 24 = 56.4 V, just above the 56 V of a full
    // battery, so the level stops at 100 %.
    perCell.battery = "2.35";
    const StatusReplyCut charged = cut(perCell.reply(), earlierValues(), true, 48);
    ASSERT_TRUE(charged.isWhole());
    EXPECT_EQ(charged.values.BatteryLevelText, "100%");

    // Without a rating the first line's battery gives the blocks, and the level is a real one.
    StatusFields unrated;
    // 21.0 V counts as two blocks, and (21 - 20) / 8 gives 12.5 %. Counted as one block it would
    // read 100 %.
    unrated.battery = "21.0";
    EXPECT_EQ(cut(unrated.reply(), earlierValues(), true, 0).values.BatteryLevelText, "12.5%");
}

TEST(BatteryBlocks, WithoutARatingTheFirstReadingGivesTheBlocksAndMainsCorrectsABatteryGuess) {
    struct Step {
        double reported;
        bool onMains;
        int blocks;
        double volts;
    };
    struct Case {
        const char* name;
        double rated;
        std::vector<Step> steps;
    };
    // On mains a block is measured at its charging voltage: 81.6 V gives 6 blocks of 13.6 V, where
    // dividing by 12 would give 6.8 and round to 7. On battery 63.0 V gives 5, which a later 84.0
    // V on battery leaves alone and the first mains reading corrects. Blocks found on mains stay,
    // so 70.0 V after 54.8 V still means four. A cell voltage is scaled by the known blocks, or by
    // one while none are known.
    const Case cases[] = {
        {"rated 24 V", 24, {{13.0, true, 2, 13.0}, {2.25, false, 2, 27.0}}},
        {"12 V, no rating", 0, {{13.7, true, 1, 13.7}, {10.5, false, 1, 10.5}}},
        {"24 V, no rating", 0, {{27.4, true, 2, 27.4}, {20.5, false, 2, 20.5}}},
        {"48 V, no rating", 0, {{54.8, true, 4, 54.8}, {70.0, true, 4, 70.0}}},
        {"96 V, no rating", 0, {{109.6, true, 8, 109.6}}},
        {"a rating of no whole block", 6, {{27.4, true, 2, 27.4}}},
        {"72 V, first seen low on battery",
         0,
         {{63.0, false, 5, 63.0},
          {84.0, false, 5, 84.0},
          {81.6, true, 6, 81.6},
          {63.0, false, 6, 63.0}}},
        {"a cell teaches nothing",
         0,
         {{2.25, true, 1, 13.5}, {27.4, true, 2, 27.4}, {2.25, true, 2, 27.0}}},
    };
    for (const Case& c : cases) {
        // Shared by the steps of a case, whose order is part of what is tested.
        BatteryBlocks blocks;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(testing::Message() << c.name << ": " << step.reported
                                            << (step.onMains ? " V on mains" : " V on battery"));
            const BatteryBlocks::Reading r = blocks.reading(step.reported, c.rated, step.onMains);
            EXPECT_EQ(r.blocks, step.blocks);
            EXPECT_NEAR(r.volts, step.volts, 1e-9);
        }
    }
    // The change of link forgets what was learnt.
    BatteryBlocks blocks;
    // Learns two blocks on mains. After forget() the next reading decides anew, and 13.7 V is one
    // block.
    blocks.reading(27.4, 0, true);
    blocks.forget();
    EXPECT_EQ(blocks.reading(13.7, 0, true).blocks, 1);
}
