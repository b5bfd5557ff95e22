/*
 * Reads numbers out of reply text and writes numbers, dates and times as text, in fixed forms that
 * do not follow the user's locale. A reply field runs through numericValue() and then
 * shortestDecimalText(), joined by numberFieldText(), while dates and times share one digit
 * writer. No state is kept between calls, so they may come in any order. Unusable input gives a
 * plain fallback, such as 0 for text without digits, rather than an error.
 */
#include "TextForms.h"

#include <QVarLengthArray>

#include <charconv>
#include <cmath>
#include <limits>

namespace lumora {

double numericValue(QStringView text) {
    // Every field of every status reply comes through here, so the number is gathered on the
    // stack and read by std::from_chars (the C locale's form, as QLocale::c() reads it) rather
    // than through a QString of its own.
    const auto isDigit = [](QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; };
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t')) ++i;
    QVarLengthArray<char, 64> number;
    bool negative = false;
    // from_chars takes a "-" but not a "+".
    if (i < n && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    if (negative) number.append('-');
    bool digits = false, point = false;
    while (i < n) {
        const QChar c = text[i];
        if (isDigit(c)) {
            digits = true;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            break;
        }
        number.append(char(c.unicode()));
        ++i;
    }
    // A lone "-" or "." ends here, so from_chars is not handed a text without digits.
    if (!digits) return 0.0;
    // An exponent counts only when digits follow it.
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        // Marks where to cut back to: "5e+" gathers "5e+", finds no digit after the sign and
        // shrinks to "5" again.
        const qsizetype mantissa = number.size();
        qsizetype j = i + 1;
        number.append('e');
        if (j < n && (text[j] == u'+' || text[j] == u'-')) number.append(char(text[j++].unicode()));
        const qsizetype firstDigit = j;
        while (j < n && isDigit(text[j])) number.append(char(text[j++].unicode()));
        if (j == firstDigit) number.resize(mantissa);
    }
    double value = 0.0;
    const std::from_chars_result read =
        std::from_chars(number.data(), number.data() + number.size(), value);
    if (read.ec != std::errc()) {
        // Out of range: keep the sign and the magnitude that does fit.
        return negative ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
    }
    return value;
}

QString signedNumberText(double value, Precision precision) {
    const int places = precision == Precision::Single ? 7 : 15;
    if (precision == Precision::Single) value = double(float(value));
    const QString sign = value < 0 ? QStringLiteral("-") : QStringLiteral(" ");
    const double magnitude = std::fabs(value);
    if (magnitude == 0.0 || !std::isfinite(magnitude)) return sign + QStringLiteral("0");

    // Shortest significant digits within the precision, and the decimal exponent.
    const QString sci = QString::number(magnitude, 'e', places - 1);  // d.dddddde+XX
    // With places - 1 decimals the text holds exactly places significant digits: 231.4 in single
    // precision is "2.314000e+02", giving digits "2314" and exponent 2.
    const qsizetype ePos = sci.indexOf(u'e');
    QString digits = sci.left(ePos);
    digits.remove(u'.');
    while (digits.size() > 1 && digits.endsWith(u'0')) digits.chop(1);
    const int exponent = sci.mid(ePos + 1).toInt();

    const int nd = int(digits.size());
    // Below 1, the zeros after the point use up places too: 0.5625 needs 0 + 4 and stays plain,
    // while 0.01234568 needs 1 + 7 = 8, more than 7, and gets an exponent.
    const bool plain = exponent >= 0 ? exponent < places : (-exponent - 1 + nd) <= places;
    if (plain) {
        QString out;
        if (exponent >= 0) {
            out = digits.left(exponent + 1);
            while (out.size() < exponent + 1) out += u'0';
            const QString frac = digits.mid(exponent + 1);
            if (!frac.isEmpty()) out += u'.' + frac;
        } else {
            out = QStringLiteral(".") + QString(-exponent - 1, u'0') + digits;
        }
        return sign + out;
    }
    QString mantissa = digits.left(1);
    if (nd > 1) mantissa += u'.' + digits.mid(1);
    const QString exp = QStringLiteral("%1%2")
                            .arg(QChar(exponent < 0 ? u'-' : u'+'))
                            .arg(std::abs(exponent), 2, 10, QLatin1Char('0'));
    return sign + mantissa + u'E' + exp;
}

QString shortestDecimalText(double value) {
    if (!std::isfinite(value)) return QStringLiteral("0");
    QString text = QString::number(value, 'f', 6);
    if (text.contains(u'.')) {
        while (text.endsWith(u'0')) text.chop(1);
        if (text.endsWith(u'.')) text.chop(1);
    }
    // A small negative such as -0.0000001 rounds to "-0.000000" and is stripped to "-0"; the sign
    // must go.
    if (text == QStringLiteral("-0")) text = QStringLiteral("0");
    return text;
}

QString numberFieldText(QStringView field) {
    // Trimming also drops leading line breaks, which numericValue() does not skip and would read
    // as 0.
    return shortestDecimalText(numericValue(field.trimmed()));
}

namespace {

// Fills from the right with leading zeros, so 7 in two places gives "07"; value must not be
// negative, and digits beyond count are lost.
void putDigits(char16_t* at, int value, int count) {
    for (int i = count - 1; i >= 0; --i, value /= 10) at[i] = char16_t(u'0' + value % 10);
}

}  // namespace

QString dateDigits(const QDate& date) {
    // The template has room for four year digits only.
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    char16_t text[] = u"yyyy-MM-dd";
    putDigits(text, date.year(), 4);
    // Offsets 5 and 8 step over the hyphens, which stay as the template has them.
    putDigits(text + 5, date.month(), 2);
    putDigits(text + 8, date.day(), 2);
    return QString(reinterpret_cast<const QChar*>(text), 10);
}

QString timeDigits(const QTime& time) {
    if (!time.isValid()) return time.toString(QStringLiteral("HH:mm:ss"));
    char16_t text[] = u"HH:mm:ss";
    putDigits(text, time.hour(), 2);
    putDigits(text + 3, time.minute(), 2);
    putDigits(text + 6, time.second(), 2);
    return QString(reinterpret_cast<const QChar*>(text), 8);
}

qint64 roundHalfEven(double value) {
    if (!std::isfinite(value)) return 0;
    // The bounds lie just inside the 64-bit range (about 9.22e18), because converting a double
    // outside it is undefined; anything beyond them becomes the extreme value.
    if (value > 9.0e18) return std::numeric_limits<qint64>::max();
    if (value < -9.0e18) return std::numeric_limits<qint64>::min();
    return qint64(std::nearbyint(value));  // default rounding mode is to nearest, ties to even
}

}  // namespace lumora
