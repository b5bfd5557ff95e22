#include "SerialStatusReply.h"

#include <cmath>

#include "SerialFields.h"
#include "TextForms.h"

namespace lumora {

namespace {

// Where the fields lie, counted back from the closing carriage return (the 1st character from
// the end), and their widths.
struct FieldFromEnd {
    qsizetype fromEnd;
    qsizetype width;
};
constexpr FieldFromEnd kOutputVoltage{34, 5};
constexpr FieldFromEnd kLoad{28, 3};
constexpr FieldFromEnd kFrequency{24, 4};
constexpr FieldFromEnd kBatteryVoltage{19, 4};
constexpr FieldFromEnd kTemperature{14, 4};
constexpr FieldFromEnd kStatusBits{9, 8};
constexpr qsizetype kInputVoltageWidth = 5;

// The body is the reply between "(" and its closing carriage return.
std::optional<QStringView> fieldFromEnd(QStringView body, FieldFromEnd field) {
    const qsizetype start = body.size() - (field.fromEnd - 1);
    if (start < 0 || start + field.width > body.size()) return std::nullopt;
    return body.sliced(start, field.width);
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
    const double volts = SerialBatteryVoltage;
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
    if (!reply.startsWith('(')) return cut;
    cut.isStatusReply = true;
    SerialUpsStatus& s = cut.values;

    const qsizetype cr = reply.indexOf('\r', 1);
    const bool endKnown = cr >= 0;
    const QString bodyText = serialReplyText(reply.sliced(1, (endKnown ? cr : reply.size()) - 1));
    const QStringView body(bodyText);

    if (body.size() >= kInputVoltageWidth) {
        const QStringView field = body.first(kInputVoltageWidth);
        if (const auto volts = serialFieldNumber(field)) {
            s.InputVoltageText = voltageText(field, *volts);
            s.SerialInputVoltage = *volts;
        }
    }
    if (!endKnown) return cut;

    if (const auto field = fieldFromEnd(body, kOutputVoltage)) {
        if (const auto volts = serialFieldNumber(*field)) {
            s.OutputVoltageText = voltageText(*field, *volts);
            s.SerialOutputVoltage = *volts;
        }
    }
    if (const auto field = fieldFromEnd(body, kLoad); field && serialFieldNumber(*field)) {
        s.SerialLoadPercent = withoutTwoLeadingZeros(*field);
        s.LoadText = s.SerialLoadPercent + u'%';
    }
    if (const auto field = fieldFromEnd(body, kFrequency)) {
        if (const auto hertz = serialFieldNumber(*field)) {
            s.FrequencyText =
                *hertz == 0 ? QStringLiteral("0 HZ") : field->toString() + QStringLiteral("HZ");
            s.SerialFrequency = field->toString();
        }
    }
    if (const auto field = fieldFromEnd(body, kBatteryVoltage)) {
        if (const auto volts = serialFieldNumber(*field)) {
            s.SerialBatteryVoltage = *volts;
            if (const auto level = batteryLevelFromVoltage(*volts, RatedBatteryVoltage)) {
                s.SerialBatteryLevel = level->level;
                s.BatteryLevelText = level->text;
            }
        }
    }
    if (!TemperatureSupported) {
        s.TemperatureText = QStringLiteral("N/A");
    } else if (const auto field = fieldFromEnd(body, kTemperature)) {
        if (const auto celsius = serialFieldNumber(*field)) {
            s.SerialTemperature = *celsius;
            s.TemperatureText = fahrenheitText(*celsius) + QStringLiteral(" F (") +
                                field->toString() + QStringLiteral(" C)");
            cut.temperatureTaken = true;
        }
    }
    if (const auto bits = fieldFromEnd(body, kStatusBits)) {
        int* const targets[] = {&s.AcFailBit,  &s.BatteryLowBit, &s.BypassBit,   &s.UpsFaultBit,
                                &s.OffLineBit, &s.SelfTestBit,   &s.ShutdownBit, &s.BeeperBit};
        for (qsizetype i = 0; i < 8; ++i) {
            const char16_t c = (*bits)[i].unicode();
            *targets[i] = c >= u'0' && c <= u'9' ? int(c - u'0') : 0;
        }
    }
    return cut;
}

}  // namespace lumora
