#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>

#include "UsbStatus.h"

namespace lumora::UsbReplies {

// Leading and trailing blanks removed (only blanks: the library pads with them).
QByteArray trimmedBlanks(const QByteArray& buffer);
// The trimmed text, padded with blanks to the buffer's length again, as the exchange buffers
// are kept.
QByteArray trimmedInPlace(const QByteArray& buffer);

// width characters from the 1-based column; what lies past the end reads as blanks.
QString column(const QByteArray& line, int first, int width);

// An identity or rating reply is accepted: the result word is "sucess" and the trimmed reply
// starts with "#".
bool accepted(const QByteArray& result, const QByteArray& trimmedReply);

// The identity reply from its last "#" on, so that this "#" stands in column 1.
QByteArray fromLastHash(const QByteArray& trimmedReply);

// The captions a handshake shows for the identity: read from the reply on a kind-1 device,
// fixed on kind 2.
struct Identity {
    QString maker;
    QString model;
    QString version;
};
Identity identity(const QByteArray& fromHash, UsbDeviceKind kind);

// The rating as shown: number fields in their shortest decimal text ("220", "24", "2.5").
struct Rating {
    QString voltage;
    QString current;
    QString batteryVoltage;
};
Rating rating(const QByteArray& trimmedReply, UsbDeviceKind kind);

// The values and flags of a status line. A field that holds no number has no value: the poll
// keeps what that field last said.
struct StatusLine {
    std::optional<QString> inputVoltage;  // signed number text (" 230")
    std::optional<QString> outputVoltage;
    std::optional<QString> loadPercent;
    std::optional<QString> frequency;  // as it stands ("50.0")
    std::optional<QString> batteryVoltage;
    std::optional<QString> temperatureC;
    std::array<bool, 8> flag{};  // columns 39 to 46, each set or not
    bool set(int columnNumber) const { return flag[std::size_t(columnNumber - 39)]; }
};
// The trimmed reply as a status line, only when its layout is whole (the line ends at a carriage
// return, should the library leave one); anything else is a failed try.
std::optional<StatusLine> statusLine(const QByteArray& trimmedReply);

}  // namespace lumora::UsbReplies
