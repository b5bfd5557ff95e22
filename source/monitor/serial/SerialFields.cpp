/*
 * Stateless helpers that turn reply bytes into text first, then read or shorten the fields the
 * decoders cut from it.
 */
#include "SerialFields.h"

#include "TextForms.h"

namespace lumora {

QString serialReplyText(QByteArrayView reply) {
    // The explicit size keeps a zero byte from ending the text early, so columns still match
    // bytes.
    return QString::fromLatin1(reply.data(), reply.size());
}

std::optional<double> serialFieldNumber(QStringView field) {
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype begin = 0;
    qsizetype end = field.size();
    while (begin < end && isBlank(field[begin])) ++begin;
    while (end > begin && isBlank(field[end - 1])) --end;
    qsizetype i = begin;
    if (i < end && (field[i] == u'+' || field[i] == u'-')) ++i;
    bool digits = false;
    bool point = false;
    for (; i < end; ++i) {
        const char16_t c = field[i].unicode();
        if (c >= u'0' && c <= u'9') {
            digits = true;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    // Reached without a digit by an empty or blank field, "-" or "."; "5." and ".5" pass.
    if (!digits) return std::nullopt;
    return numericValue(field.sliced(begin, end - begin));
}

QString withoutTwoLeadingZeros(QStringView field) {
    // A short field can be used up: "00" comes out empty, and "0.5" becomes ".5".
    qsizetype skip = 0;
    while (skip < 2 && skip < field.size() && field[skip] == u'0') ++skip;
    return field.sliced(skip).toString();
}

}  // namespace lumora
