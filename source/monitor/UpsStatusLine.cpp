/*
 * Checks a status line by its fixed layout and cuts it into field texts, numbers and status bits.
 * The length and the digits are tested before any field is converted, so later indexing stays
 * inside the line.
 */
#include "UpsStatusLine.h"

#include "serial/SerialFields.h"

namespace lumora {

namespace {

constexpr qsizetype kFieldWidths[UpsStatusLine::FieldCount] = {5, 5, 5, 3, 4, 4, 4};
constexpr qsizetype kStatusDigits = 8;
// After "(": the fields, a blank behind each, and the digits.
constexpr qsizetype kBodyLength = 5 + 5 + 5 + 3 + 4 + 4 + 4 + 7 + kStatusDigits;  // 45

}  // namespace

std::optional<UpsStatusLine> readUpsStatusLine(QByteArrayView line) {
    // Some units put one blank before the bracket.
    if (line.startsWith(' ')) line = line.sliced(1);
    if (!line.startsWith('(') || line.size() != 1 + kBodyLength) return std::nullopt;
    const QByteArrayView body = line.sliced(1);
    // The digits start at 45 - 8 = 37 in the body.
    qsizetype at = kBodyLength - kStatusDigits;
    for (qsizetype i = 0; i < kStatusDigits; ++i)
        if (body[at + i] != '0' && body[at + i] != '1') return std::nullopt;
    UpsStatusLine read;
    at = 0;
    for (int f = 0; f < UpsStatusLine::FieldCount; ++f) {
        if (body[at + kFieldWidths[f]] != ' ') return std::nullopt;
        read.text[f] = serialReplyText(body.sliced(at, kFieldWidths[f]));
        read.value[f] = serialFieldNumber(read.text[f]);
        at += kFieldWidths[f] + 1;
    }
    // The field steps 6, 6, 6, 4, 5, 5 and 5 add up to 37, so at stands on the first digit again.
    for (qsizetype i = 0; i < kStatusDigits; ++i) read.bit[i] = body[at + i] == '1';
    return read;
}

}  // namespace lumora
