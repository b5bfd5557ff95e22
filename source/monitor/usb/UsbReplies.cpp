#include "UsbReplies.h"

#include "TextForms.h"

namespace lumora::UsbReplies {

QByteArray trimmedBlanks(const QByteArray& buffer) {
    qsizetype first = 0;
    qsizetype last = buffer.size();
    while (first < last && buffer[first] == ' ') ++first;
    while (last > first && buffer[last - 1] == ' ') --last;
    return buffer.mid(first, last - first);
}

QByteArray trimmedInPlace(const QByteArray& buffer) {
    return trimmedBlanks(buffer).leftJustified(buffer.size(), ' ');
}

QString column(const QByteArray& line, int first, int width) {
    return QString::fromLatin1(line.mid(first - 1, width).leftJustified(width, ' '));
}

bool accepted(const QByteArray& result, const QByteArray& trimmedReply, char lead) {
    return result == "sucess" && trimmedReply.startsWith(lead);
}

QByteArray fromLastHash(const QByteArray& trimmedReply) {
    const qsizetype hash = trimmedReply.lastIndexOf('#');
    return hash < 0 ? trimmedReply : trimmedReply.mid(hash);
}

Identity identity(const QByteArray& fromHash, UsbDeviceKind kind) {
    if (kind == UsbDeviceKind::Kind2)
        return {QStringLiteral("ORV TELMA"), QStringLiteral("KV-318TM"), QStringLiteral("1.0")};
    return {column(fromHash, 2, 15).trimmed(), column(fromHash, 18, 10).trimmed(),
            column(fromHash, 29, 10).trimmed()};
}

Rating rating(const QByteArray& reply, UsbDeviceKind kind) {
    // A kind-2 device gives the voltage one character wider, which moves the other fields.
    const int shift = kind == UsbDeviceKind::Kind2 ? 1 : 0;
    return {numberFieldText(column(reply, 2, 5)), numberFieldText(column(reply, 8 + shift, 3)),
            numberFieldText(column(reply, 12 + shift, 5))};
}

StatusLine statusLine(const QByteArray& line) {
    StatusLine s;
    const auto number = [&](int first, int width) {
        return signedNumberText(numericValue(column(line, first, width)), Precision::Double);
    };
    s.inputVoltage = number(2, 5);
    s.outputVoltage = number(14, 5);
    s.loadPercent = number(20, 3);
    s.frequency = column(line, 24, 4);
    s.batteryVoltage = column(line, 29, 4);
    s.temperatureC = column(line, 34, 4);
    const QString flags = column(line, 39, 8);
    for (int i = 0; i < 8; ++i) s.flag[i] = flags[i];
    return s;
}

}  // namespace lumora::UsbReplies
