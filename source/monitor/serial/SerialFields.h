#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

namespace lumora {

// Small tests and forms shared by the decoders of the serial replies.

// A reply as text, one character per byte, so every byte the UPS sent stays visible and counted.
QString serialReplyText(QByteArrayView reply);

// The value of a field that reads as a decimal number: blanks around it, an optional sign, digits
// with at most one point. Anything else (blanks only, letters, a second point, an exponent, line
// noise) is not a number and gives no value, so the caller keeps what it had.
std::optional<double> serialFieldNumber(QStringView field);

// A field with up to two leading "0" removed: "045" gives "45", "007" gives "7", "000" gives "0",
// "100" stays "100".
QString withoutTwoLeadingZeros(QStringView field);

}  // namespace lumora
