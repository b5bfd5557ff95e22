/*
 * Turns raw replies from the UPS into texts and flags, keeping no state between calls. Identity
 * and rating fields are cut at fixed columns counted from a leading "#", so the reply has to be
 * trimmed first, and an identity also cut to its last "#". Status lines take another path:
 * readUpsStatusLine judges the layout, and statusLine only picks the wording of each value.
 */
#include "UsbReplies.h"

#include "TextForms.h"
#include "UpsStatusLine.h"

namespace lumora::UsbReplies {

QByteArray trimmedBlanks(const QByteArray& buffer) {
    qsizetype first = 0;
    qsizetype last = buffer.size();
    while (first < last && buffer[first] == ' ') ++first;
    while (last > first && buffer[last - 1] == ' ') --last;
    // A buffer of blanks alone leaves first equal to last, so the result is empty.
    return buffer.mid(first, last - first);
}

QByteArray trimmedInPlace(const QByteArray& buffer) {
    return trimmedBlanks(buffer).leftJustified(buffer.size(), ' ');
}

QString column(const QByteArray& line, int first, int width) {
    // Padding keeps the width fixed even for a short line: column 2, width 5 of "#220" gives "220"
    // and two blanks.
    return QString::fromLatin1(line.mid(first - 1, width).leftJustified(width, ' '));
}

bool accepted(const QByteArray& result, const QByteArray& trimmedReply) {
    return result == "sucess" && trimmedReply.startsWith('#');
}

QByteArray fromLastHash(const QByteArray& trimmedReply) {
    const qsizetype hash = trimmedReply.lastIndexOf('#');
    return hash < 0 ? trimmedReply : trimmedReply.mid(hash);
}

Identity identity(const QByteArray& fromHash, UsbDeviceKind kind) {
    if (kind == UsbDeviceKind::Kind2)
        return {QStringLiteral("ORV TELMA"), QStringLiteral("KV-318TM"), QStringLiteral("1.0")};
    // With "#" in column 1, the fields span columns 2 to 16, 18 to 27 and 29 to 38.
    return {column(fromHash, 2, 15).trimmed(), column(fromHash, 18, 10).trimmed(),
            column(fromHash, 29, 10).trimmed()};
}

Rating rating(const QByteArray& reply, UsbDeviceKind kind) {
    // A kind-2 device gives the voltage one character wider, which moves the other fields.
    const int shift = kind == UsbDeviceKind::Kind2 ? 1 : 0;
    // Current spans columns 8 to 10 on kind 1 and 9 to 11 on kind 2.
    return {numberFieldText(column(reply, 2, 5)), numberFieldText(column(reply, 8 + shift, 3)),
            numberFieldText(column(reply, 12 + shift, 5))};
}

std::optional<StatusLine> statusLine(const QByteArray& trimmedReply) {
    const qsizetype cr = trimmedReply.indexOf('\r');
    const std::optional<UpsStatusLine> line =
        readUpsStatusLine(cr < 0 ? QByteArrayView(trimmedReply) : trimmedReply.first(cr));
    if (!line) return std::nullopt;
    using F = UpsStatusLine;
    // The has check must come before value[f] is dereferenced.
    const auto number = [&](F::Field f) -> std::optional<QString> {
        if (!line->has(f)) return std::nullopt;
        return signedNumberText(*line->value[f], Precision::Double);
    };
    const auto asItStands = [&](F::Field f) -> std::optional<QString> {
        if (!line->has(f)) return std::nullopt;
        return line->text[f];
    };
    StatusLine s;
    s.inputVoltage = number(F::InputVoltage);
    s.outputVoltage = number(F::OutputVoltage);
    s.loadPercent = number(F::Load);
    s.frequency = asItStands(F::Frequency);
    s.batteryVoltage = asItStands(F::BatteryVoltage);
    s.temperatureC = asItStands(F::Temperature);
    s.flag = line->bit;
    return s;
}

}  // namespace lumora::UsbReplies
