#pragma once

#include "UsbStatus.h"

#include <QByteArray>
#include <QString>

namespace lumora::UsbReplies {

// Leading and trailing blanks removed (only blanks: the library pads with them).
QByteArray trimmedBlanks(const QByteArray& buffer);
// The trimmed text, padded with blanks to the buffer's length again, as the exchange buffers
// are kept.
QByteArray trimmedInPlace(const QByteArray& buffer);

// width characters from the 1-based column; what lies past the end reads as blanks.
QString column(const QByteArray& line, int first, int width);

// The reply is accepted: the result word is "sucess" and the trimmed reply starts with lead.
bool accepted(const QByteArray& result, const QByteArray& trimmedReply, char lead);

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

// The values and flags of a status line (trimmed, "(" in column 1).
struct StatusLine {
    QString inputVoltage;   // signed number text (" 230")
    QString outputVoltage;
    QString loadPercent;
    QString frequency;      // as it stands ("50.0")
    QString batteryVoltage;
    QString temperatureC;
    QChar flag[8];          // columns 39 to 46
    bool set(int columnNumber) const { return flag[columnNumber - 39] == u'1'; }
};
StatusLine statusLine(const QByteArray& trimmedLine);

}  // namespace lumora::UsbReplies
