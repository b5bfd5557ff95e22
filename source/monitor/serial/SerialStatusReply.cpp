/*
 * Cuts one status reply into a copy of the previous live values and formats the texts shown for
 * them. cutStatusReply() first settles whether the line is whole; only then does it take the
 * fields one by one, and the eight bits last. The battery voltage passes through BatteryBlocks,
 * which gives the voltage and block count from which the level and its text are worked out.
 */
#include "SerialStatusReply.h"

#include <algorithm>
#include <cmath>

#include "SerialFields.h"
#include "TextForms.h"
#include "UpsStatusLine.h"

namespace lumora {

namespace {

// "220V" from "220.5", "0V" for a zero reading.
QString voltageText(QStringView field, double volts) {
    // Cut, not rounded: "220.9" gives "220V" as well. The field must have at least three
    // characters.
    return volts == 0 ? QStringLiteral("0V") : field.first(3).toString() + u'V';
}

// Fahrenheit with at least two digits before the point and one after it: 77.0, 05.0, -04.0.
QString fahrenheitText(double celsius) {
    const double fahrenheit = celsius * 1.8 + 32;
    QString digits = QString::number(std::fabs(fahrenheit), 'f', 1);
    if (digits.indexOf(u'.') < 2) digits.prepend(u'0');
    // The sign is decided after rounding, so -17.8 C, which is -0.04 F, shows as "00.0" and not
    // "-00.0".
    const bool negative = fahrenheit < 0 && digits != QStringLiteral("00.0");
    return negative ? u'-' + digits : digits;
}

// The level in decimal with at most 15 significant digits and no trailing zeros.
QString levelDigits(double level) {
    // Rounding to 15 digits drops the noise of binary fractions: 56.00000000000001 becomes "56". A
    // magnitude below 1 counts as one whole digit, which also keeps zero away from the logarithm.
    const double magnitude = std::fabs(level);
    const int wholeDigits = magnitude >= 1 ? int(std::floor(std::log10(magnitude))) + 1 : 1;
    QString text = QString::number(level, 'f', qMax(0, 15 - wholeDigits));
    // Without a point the zeros belong to the number itself and must stay.
    if (text.contains(u'.')) {
        while (text.endsWith(u'0')) text.chop(1);
        if (text.endsWith(u'.')) text.chop(1);
    }
    // A tiny negative level rounds to zero but keeps its sign in the text.
    if (text == QStringLiteral("-0")) text = QStringLiteral("0");
    return text;
}

}  // namespace

BatteryLevelReading batteryLevelFromVoltage(double volts, int blocks) {
    // Two blocks at 25.5 V give (25.5 - 20) / 8 * 100 = 68.75 percent. A count of 0 is taken as
    // one block, which also rules out a division by zero.
    const double n = std::max(blocks, 1);
    BatteryLevelReading reading;
    if (volts > 14 * n)
        reading.level = 100;
    else
        reading.level = volts >= 10 * n ? (volts - 10 * n) / (4 * n) * 100 : 0;
    reading.text = batteryLevelText(reading.level);
    return reading;
}

QString batteryLevelText(double level) {
    const QString digits = levelDigits(level);
    // Cut, not rounded: 99.96 shows as "99.9%".
    const QString shown =
        digits.size() >= 3 ? digits.left(4) : digits.left(2) + QStringLiteral(".0");
    return shown + u'%';
}

StatusReplyCut cutStatusReply(QByteArrayView reply, const SerialUpsStatus& previous,
                              BatteryBlocks& blocks, double RatedBatteryVoltage,
                              bool TemperatureSupported) {
    StatusReplyCut cut;
    cut.values = previous;
    const qsizetype cr = reply.indexOf('\r');
    if (cr < 0) {
        // Nothing at all is no reply; a line that has begun may still be on its way.
        cut.line = reply.isEmpty() ? StatusLine::Bad : StatusLine::Unfinished;
        return cut;
    }
    const std::optional<UpsStatusLine> line = readUpsStatusLine(reply.first(cr));
    // The cut still says Bad here and its values equal the previous ones, so the caller gets
    // nothing from a garbled line.
    if (!line) return cut;
    cut.line = StatusLine::Whole;
    using F = UpsStatusLine;
    SerialUpsStatus& s = cut.values;

    if (line->has(F::InputVoltage)) {
        s.SerialInputVoltage = *line->value[F::InputVoltage];
        s.InputVoltageText = voltageText(line->text[F::InputVoltage], s.SerialInputVoltage);
    }
    if (line->has(F::OutputVoltage)) {
        s.SerialOutputVoltage = *line->value[F::OutputVoltage];
        s.OutputVoltageText = voltageText(line->text[F::OutputVoltage], s.SerialOutputVoltage);
    }
    if (line->has(F::Load)) {
        s.SerialLoadPercent = withoutTwoLeadingZeros(line->text[F::Load]);
        s.LoadText = s.SerialLoadPercent + u'%';
    }
    if (line->has(F::Frequency)) {
        const QString& frequency = line->text[F::Frequency];
        s.FrequencyText = *line->value[F::Frequency] == 0 ? QStringLiteral("0 HZ")
                                                          : frequency + QStringLiteral("HZ");
        s.SerialFrequency = frequency;
    }
    if (line->has(F::BatteryVoltage)) {
        s.SerialBatteryVoltage = *line->value[F::BatteryVoltage];
        // The power state comes from the line itself, because s.AcFailBit still holds the previous
        // reply's bit until the loop at the end.
        const BatteryBlocks::Reading battery =
            blocks.reading(s.SerialBatteryVoltage, RatedBatteryVoltage, !line->utilityFailed());
        const BatteryLevelReading level = batteryLevelFromVoltage(battery.volts, battery.blocks);
        s.SerialBatteryLevel = level.level;
        s.BatteryLevelText = level.text;
    }
    if (TemperatureSupported && line->has(F::Temperature)) {
        s.SerialTemperature = *line->value[F::Temperature];
        s.TemperatureText = fahrenheitText(s.SerialTemperature) + QStringLiteral(" F (") +
                            line->text[F::Temperature] + QStringLiteral(" C)");
        cut.temperatureTaken = true;
    } else {
        // Only the text changes; SerialTemperature keeps the last number read.
        s.TemperatureText = QStringLiteral("N/A");
    }
    // The order must match that of line->bit, since entry i receives bit i.
    int* const targets[] = {&s.AcFailBit,  &s.BatteryLowBit, &s.BypassBit,   &s.UpsFaultBit,
                            &s.OffLineBit, &s.SelfTestBit,   &s.ShutdownBit, &s.BeeperBit};
    for (std::size_t i = 0; i < std::size(targets); ++i) *targets[i] = line->bit[i] ? 1 : 0;
    return cut;
}

}  // namespace lumora
