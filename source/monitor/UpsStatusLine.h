#pragma once

#include <QByteArrayView>
#include <QString>
#include <array>
#include <optional>

namespace lumora {

// One status line as a UPS sends it in answer to "Q1", on either link: "(", seven number fields
// of widths 5, 5, 5, 3, 4, 4 and 4 characters, each followed by one blank, and the eight status
// digits b7 to b0.
struct UpsStatusLine {
    enum Field {
        InputVoltage,
        FaultVoltage,
        OutputVoltage,
        Load,
        Frequency,
        BatteryVoltage,
        Temperature,
        FieldCount
    };
    // Each field as it was sent, and its value. A field of its width that holds no number
    // ("--.-" from a unit without a temperature sensor, blanks) has no value: whoever reads the
    // line keeps what the field last said.
    std::array<QString, FieldCount> text;
    std::array<std::optional<double>, FieldCount> value;
    // The status digits in column order: utility failed, battery low, regulating, UPS fault,
    // stand-by type, self-test running, shutdown active, beeper on.
    std::array<bool, 8> bit{};

    bool has(Field f) const { return value[f].has_value(); }
    bool utilityFailed() const { return bit[0]; }
};

// Reads a status line, without its carriage return. Only a line of the whole layout is read: at
// most one blank, "(", the seven fields of their widths each followed by a single blank, and
// exactly eight status digits "0" or "1". A line cut short, with a byte too many or one dropped,
// with another first byte or a status character that is no digit gives nothing: a field counted
// from the wrong place would raise a false alarm or hide a real one.
std::optional<UpsStatusLine> readUpsStatusLine(QByteArrayView line);

}  // namespace lumora
