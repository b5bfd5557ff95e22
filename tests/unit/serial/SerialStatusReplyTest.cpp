#include <gtest/gtest.h>

#include "SerialReplies.h"

using namespace lumora;
using lumora::test::StatusFields;

namespace {

constexpr double kRated24 = 24.0;  // two 12-volt blocks

// The values of the default StatusFields reply, for a 24-volt battery and a sensor.
SerialUpsStatus wellFormedValues() {
    SerialUpsStatus s;
    s.InputVoltageText = "230V";
    s.SerialInputVoltage = 230.4;
    s.OutputVoltageText = "220V";
    s.SerialOutputVoltage = 220.0;
    s.SerialLoadPercent = "45";
    s.LoadText = "45%";
    s.FrequencyText = "50.0HZ";
    s.SerialFrequency = "50.0";
    s.SerialBatteryVoltage = 27.0;
    s.SerialBatteryLevel = 87.5;
    s.BatteryLevelText = "87.5%";
    s.SerialTemperature = 25.0;
    s.TemperatureText = "77.0 F (25.0 C)";
    s.OffLineBit = 1;
    return s;
}

// A state no reply of these tests produces, to see which members a cut leaves alone.
SerialUpsStatus earlierValues() {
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
    s.AcFailBit = s.BatteryLowBit = s.BypassBit = s.UpsFaultBit = 1;
    s.OffLineBit = s.SelfTestBit = s.ShutdownBit = s.BeeperBit = 1;
    return s;
}

StatusReplyCut cut(const QByteArray& reply, const SerialUpsStatus& previous = earlierValues(),
                   bool sensor = true, double rated = kRated24) {
    return cutStatusReply(reply, previous, rated, sensor);
}

}  // namespace

TEST(SerialStatusReply, WellFormedReply) {
    const QByteArray reply = StatusFields().reply();
    ASSERT_EQ(reply.size(), 47);
    const StatusReplyCut c = cut(reply);
    EXPECT_TRUE(c.isStatusReply);
    EXPECT_TRUE(c.temperatureTaken);
    EXPECT_EQ(c.values, wellFormedValues());
}

TEST(SerialStatusReply, CutTable) {
    const SerialUpsStatus before = earlierValues();
    const SerialUpsStatus good = wellFormedValues();
    const QByteArray reply = StatusFields().reply();
    StatusFields lowBattery;
    lowBattery.bits = "01000000";

    // Which members a reply sets: the fields read from the front, from the end, or none.
    SerialUpsStatus inputOnly = before;
    inputOnly.InputVoltageText = good.InputVoltageText;
    inputOnly.SerialInputVoltage = good.SerialInputVoltage;
    SerialUpsStatus lowBatteryValues = good;
    lowBatteryValues.OffLineBit = 0;
    lowBatteryValues.BatteryLowBit = 1;

    struct Case {
        const char* name;
        QByteArray reply;
        bool isStatus;
        SerialUpsStatus expected;
    };
    const Case cases[] = {
        {"empty", "", false, before},
        {"no opening bracket", reply.mid(1), false, before},
        {"a byte before the bracket", "\n" + reply, false, before},
        {"only the bracket", "(", true, before},
        {"bracket and carriage return", "(\r", true, before},
        {"input voltage and carriage return", "(230.4\r", true, inputOnly},
        {"cut short, no carriage return", reply.left(40), true, inputOnly},
        {"all but the carriage return", reply.chopped(1), true, inputOnly},
        {"line feed after the carriage return", reply + "\n", true, good},
        {"part of another reply behind it", reply + reply.left(20), true, good},
        {"a whole second reply behind it", reply + lowBattery.reply(), true, good},
        {"low battery with a line feed: not read as a utility failure", lowBattery.reply() + "\n",
         true, lowBatteryValues},
        {"noise behind the carriage return", reply + QByteArray(300, '\x7f'), true, good},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StatusReplyCut result = cut(c.reply);
        EXPECT_EQ(result.isStatusReply, c.isStatus);
        EXPECT_EQ(result.values, c.expected);
    }
}

TEST(SerialStatusReply, FieldsThatAreNoNumbersKeepTheirValues) {
    StatusFields f;
    f.input = "     ";
    f.output = "ab.cd";
    f.load = "4 5";
    f.frequency = "    ";
    f.battery = "..  ";
    f.temperature = "-   ";
    const StatusReplyCut c = cut(f.reply());
    ASSERT_TRUE(c.isStatusReply);
    SerialUpsStatus expected = earlierValues();
    expected.AcFailBit = expected.BatteryLowBit = expected.BypassBit = expected.UpsFaultBit = 0;
    expected.SelfTestBit = expected.ShutdownBit = expected.BeeperBit = 0;
    EXPECT_EQ(c.values, expected);
    EXPECT_FALSE(c.temperatureTaken);
}

TEST(SerialStatusReply, GarbageReplyBeginningWithBracket) {
    // Every numeric test fails; the bits, which have none, read 0 for a character that is no digit.
    const QByteArray garbage =
        "(" + QByteArray("#$%&'*+,/:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^") + "\r";
    ASSERT_EQ(garbage.size(), 47);
    SerialUpsStatus expected = earlierValues();
    expected.AcFailBit = expected.BatteryLowBit = expected.BypassBit = expected.UpsFaultBit = 0;
    expected.OffLineBit = expected.SelfTestBit = expected.ShutdownBit = expected.BeeperBit = 0;
    EXPECT_EQ(cut(garbage).values, expected);
}

TEST(SerialStatusReply, StrayByteBeforeTheBits) {
    // The bits are counted back from the carriage return, so they stay right, and the input
    // voltage is counted from the front.
    StatusFields f;
    f.bits = "10000000";
    QByteArray reply = f.reply();
    reply.insert(reply.size() - 9, 'X');
    const StatusReplyCut c = cut(reply, SerialUpsStatus{});
    EXPECT_EQ(c.values.AcFailBit, 1);
    EXPECT_EQ(c.values.BatteryLowBit, 0);
    EXPECT_EQ(c.values.OffLineBit, 0);
    EXPECT_EQ(c.values.SerialInputVoltage, 230.4);

    // A character in the bit field that is no digit reads 0; other digits are kept as sent.
    f.bits = "1?2 0001";
    const StatusReplyCut odd = cut(f.reply());
    EXPECT_EQ(odd.values.AcFailBit, 1);
    EXPECT_EQ(odd.values.BatteryLowBit, 0);
    EXPECT_EQ(odd.values.BypassBit, 2);
    EXPECT_EQ(odd.values.UpsFaultBit, 0);
    EXPECT_EQ(odd.values.BeeperBit, 1);
}

TEST(SerialStatusReply, ShortRepliesReadOnlyWhatLiesInside) {
    // Eight characters before the carriage return make the bits; nothing in front is read.
    const StatusReplyCut bitsOnly = cut("(01000000\r");
    EXPECT_EQ(bitsOnly.values.BatteryLowBit, 1);
    EXPECT_EQ(bitsOnly.values.AcFailBit, 0);
    EXPECT_EQ(bitsOnly.values.LoadText, earlierValues().LoadText);
    const StatusReplyCut seven = cut("(0100000\r");  // seven: not even the bits
    EXPECT_EQ(seven.values.BatteryLowBit, 1);
    EXPECT_EQ(seven.values.AcFailBit, 1);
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
    const Case cases[] = {
        {24, 28.5, 100, "100%"}, {24, 28.0, 100, "100%"},   {24, 24.5, 56.25, "56.2%"},
        {24, 24.0, 50, "50.0%"}, {24, 21.0, 12.5, "12.5%"}, {24, 20.5, 6.25, "6.25%"},
        {24, 20.0, 0, "0.0%"},   {24, 12.0, 0, "0.0%"},     {24, -5.0, 0, "0.0%"},
        {12, 12.0, 50, "50.0%"}, {36, 36.0, 50, "50.0%"},   {96, 96.0, 50, "50.0%"},
        {18, 24.0, 50, "50.0%"},                          // 1.5 blocks round to 2
        {30, 24.0, 50, "50.0%"},                          // 2.5 blocks round to 2
        {42, 48.0, 50, "50.0%"},                          // 3.5 blocks round to 4
        {6, 0.1, 100, "100%"},   {0, 13.0, 100, "100%"},  // no whole block: any charge is full
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rated << " V rated, " << c.volts << " V");
        const auto reading = batteryLevelFromVoltage(c.volts, c.rated);
        ASSERT_TRUE(reading);
        EXPECT_NEAR(reading->level, c.level, 1e-9);
        EXPECT_EQ(reading->text, c.text);
    }
    const std::pair<double, QString> texts[] = {
        {56.25, "56.2%"}, {5.5, "5.5%"},    {7, "7.0%"},
        {50, "50.0%"},    {100, "100%"},    {0, "0.0%"},
        {0.5, "0.5%"},    {99.99, "99.9%"}, {1.0 / 3 * 100, "33.3%"},
    };
    for (const auto& [level, text] : texts) EXPECT_EQ(batteryLevelText(level), text) << level;

    // No whole block and no charge: the level and its text stay as they were.
    EXPECT_FALSE(batteryLevelFromVoltage(0.0, 6));
    EXPECT_FALSE(batteryLevelFromVoltage(-3.0, 0));

    StatusFields f;
    f.battery = "00.0";
    const StatusReplyCut c = cut(f.reply(), earlierValues(), true, 0);
    EXPECT_EQ(c.values.SerialBatteryVoltage, 0.0);
    EXPECT_EQ(c.values.SerialBatteryLevel, earlierValues().SerialBatteryLevel);
    EXPECT_EQ(c.values.BatteryLevelText, earlierValues().BatteryLevelText);
}
