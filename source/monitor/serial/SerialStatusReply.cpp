#include "SerialStatusReply.h"

#include <cmath>

#include "SerialFields.h"
#include "TextForms.h"

namespace lumora {

namespace {

// A battery reading below this is the voltage of one cell.
constexpr double kHighestCellVoltage = 3.0;
constexpr double kVoltsPerCell = 2.0;

// The whole layout after "(": the seven number fields, each followed by one blank, then the
// eight status digits, then the carriage return.
constexpr qsizetype kFieldWidths[] = {5, 5, 5, 3, 4, 4, 4};
enum Field {
    InputVoltage,
    FaultVoltage,
    OutputVoltage,
    Load,
    Frequency,
    BatteryVoltage,
    Temperature
};
constexpr qsizetype kStatusDigits = 8;
constexpr qsizetype kBodyLength = 5 + 5 + 5 + 3 + 4 + 4 + 4 + 7 + kStatusDigits;  // 45

// The fields of a whole line, or nothing when the line is not whole.
struct WholeLine {
    QStringView fields[std::size(kFieldWidths)];
    QStringView digits;
};
std::optional<WholeLine> wholeLine(QStringView body) {
    if (body.size() != kBodyLength) return std::nullopt;
    WholeLine line;
    qsizetype at = 0;
    for (std::size_t i = 0; i < std::size(kFieldWidths); ++i) {
        line.fields[i] = body.sliced(at, kFieldWidths[i]);
        at += kFieldWidths[i];
        if (body[at] != u' ' || !serialFieldNumber(line.fields[i])) return std::nullopt;
        ++at;
    }
    line.digits = body.sliced(at, kStatusDigits);
    for (QChar c : line.digits)
        if (c != u'0' && c != u'1') return std::nullopt;
    return line;
}

// "220V" from "220.5", "0V" for a zero reading.
QString voltageText(QStringView field, double volts) {
    return volts == 0 ? QStringLiteral("0V") : field.first(3).toString() + u'V';
}

// Fahrenheit with at least two digits before the point and one after it: 77.0, 05.0, -04.0.
QString fahrenheitText(double celsius) {
    const double fahrenheit = celsius * 1.8 + 32;
    QString digits = QString::number(std::fabs(fahrenheit), 'f', 1);
    if (digits.indexOf(u'.') < 2) digits.prepend(u'0');
    const bool negative = fahrenheit < 0 && digits != QStringLiteral("00.0");
    return negative ? u'-' + digits : digits;
}

// The level in decimal with at most 15 significant digits and no trailing zeros.
QString levelDigits(double level) {
    const double magnitude = std::fabs(level);
    const int wholeDigits = magnitude >= 1 ? int(std::floor(std::log10(magnitude))) + 1 : 1;
    QString text = QString::number(level, 'f', qMax(0, 15 - wholeDigits));
    if (text.contains(u'.')) {
        while (text.endsWith(u'0')) text.chop(1);
        if (text.endsWith(u'.')) text.chop(1);
    }
    if (text == QStringLiteral("-0")) text = QStringLiteral("0");
    return text;
}

}  // namespace

std::optional<BatteryLevelReading> batteryLevelFromVoltage(double SerialBatteryVoltage,
                                                           double RatedBatteryVoltage) {
    const double blocks = double(roundHalfEven(RatedBatteryVoltage / 12));
    // Some units report the voltage of one cell (2.06 to 2.50 on a charged battery) rather than
    // of the battery: no battery of this program's ratings reads below 3 V, so such a reading is
    // taken times the cells of the rated battery, at 2 V a cell.
    const double volts = SerialBatteryVoltage < kHighestCellVoltage
                             ? SerialBatteryVoltage * (RatedBatteryVoltage / kVoltsPerCell)
                             : SerialBatteryVoltage;
    BatteryLevelReading reading;
    if (volts > 14 * blocks) {
        reading.level = 100;
        reading.text = batteryLevelText(100);
        return reading;
    }
    if (blocks == 0) return std::nullopt;  // no whole block and no charge to speak of
    reading.level = volts >= 10 * blocks ? (volts - 10 * blocks) / (4 * blocks) * 100 : 0;
    reading.text = batteryLevelText(reading.level);
    return reading;
}

QString batteryLevelText(double level) {
    const QString digits = levelDigits(level);
    const QString shown =
        digits.size() >= 3 ? digits.left(4) : digits.left(2) + QStringLiteral(".0");
    return shown + u'%';
}

StatusReplyCut cutStatusReply(QByteArrayView reply, const SerialUpsStatus& previous,
                              double RatedBatteryVoltage, bool TemperatureSupported) {
    StatusReplyCut cut;
    cut.values = previous;
    const qsizetype cr = reply.indexOf('\r');
    if (cr < 0) {
        cut.line = StatusLine::Unfinished;
        return cut;
    }
    QByteArrayView line = reply.first(cr);
    // Some units put one blank before the bracket.
    if (line.startsWith(' ')) line = line.sliced(1);
    if (!line.startsWith('(')) return cut;
    const QString bodyText = serialReplyText(line.sliced(1));
    const std::optional<WholeLine> whole = wholeLine(bodyText);
    if (!whole) return cut;
    cut.line = StatusLine::Whole;
    SerialUpsStatus& s = cut.values;
    const auto number = [&](Field f) { return *serialFieldNumber(whole->fields[f]); };

    s.InputVoltageText = voltageText(whole->fields[InputVoltage], number(InputVoltage));
    s.SerialInputVoltage = number(InputVoltage);
    s.OutputVoltageText = voltageText(whole->fields[OutputVoltage], number(OutputVoltage));
    s.SerialOutputVoltage = number(OutputVoltage);
    s.SerialLoadPercent = withoutTwoLeadingZeros(whole->fields[Load]);
    s.LoadText = s.SerialLoadPercent + u'%';
    const QStringView frequency = whole->fields[Frequency];
    s.FrequencyText = number(Frequency) == 0 ? QStringLiteral("0 HZ")
                                             : frequency.toString() + QStringLiteral("HZ");
    s.SerialFrequency = frequency.toString();
    s.SerialBatteryVoltage = number(BatteryVoltage);
    if (const auto level = batteryLevelFromVoltage(s.SerialBatteryVoltage, RatedBatteryVoltage)) {
        s.SerialBatteryLevel = level->level;
        s.BatteryLevelText = level->text;
    }
    if (TemperatureSupported) {
        s.SerialTemperature = number(Temperature);
        s.TemperatureText = fahrenheitText(s.SerialTemperature) + QStringLiteral(" F (") +
                            whole->fields[Temperature].toString() + QStringLiteral(" C)");
        cut.temperatureTaken = true;
    } else {
        s.TemperatureText = QStringLiteral("N/A");
    }
    int* const targets[] = {&s.AcFailBit,  &s.BatteryLowBit, &s.BypassBit,   &s.UpsFaultBit,
                            &s.OffLineBit, &s.SelfTestBit,   &s.ShutdownBit, &s.BeeperBit};
    for (qsizetype i = 0; i < kStatusDigits; ++i) *targets[i] = whole->digits[i] == u'1' ? 1 : 0;
    return cut;
}

}  // namespace lumora
