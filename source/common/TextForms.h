#pragma once

#include <QDate>
#include <QString>
#include <QStringView>
#include <QTime>

namespace lumora {

// The number forms shared by both UPS links and the displays.

// The leading number of a text: leading blanks are skipped, then an optional sign, digits with at
// most one ".", and an optional exponent are read; reading stops at the first character that does
// not fit. A text without digits gives 0. The decimal point is always ".".
double numericValue(QStringView text);

// A blank for zero and positive numbers or "-" for negative ones, then the shortest decimal form
// with no zero before the point (" 230", " 231.4", " .5625", "-2.5"). Single precision shows at
// most 7 significant digits, double precision 15; a number that needs more places than that in
// plain form is written with an exponent (" 1.234568E-02").
enum class Precision { Single, Double };
QString signedNumberText(double value, Precision precision = Precision::Single);

// The shortest plain decimal text of a number, without a leading blank: 220.0 gives "220",
// 2.50 gives "2.5", 0.5 gives "0.5".
QString shortestDecimalText(double value);

// The leading number of a trimmed reply field in its shortest decimal text: "220.0" -> "220",
// "024" -> "24", "2.50" -> "2.5", "abc" -> "0".
QString numberFieldText(QStringView field);

// A date as "yyyy-MM-dd" and a time of day as "HH:mm:ss", the forms of the records and the clock
// labels. They are put together digit by digit, being written every few seconds: through the
// format parser of QDate and QTime they cost more than the rest of a history row. A date outside
// the years 1 to 9999, or one that is not valid, is written as QDate writes it.
QString dateDigits(const QDate& date);
QString timeDigits(const QTime& time);

// Rounds half to even, as whole-number conversions of INI values do ("2.5" -> 2, "3.5" -> 4).
qint64 roundHalfEven(double value);

}  // namespace lumora
