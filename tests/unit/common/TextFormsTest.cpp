/*
 * Checks the conversions between text and numbers in both directions, and the rounding to whole
 * numbers. Each row is one input with its exact result, and the rows settle the edges: text after
 * a number, missing digits and values out of range.
 */
#include "QtPrinters.h"
#include "TextForms.h"

#include <gtest/gtest.h>

#include <limits>

using namespace lumora;

// An exponent counts only when digits follow it, so "2e" is 2 but "4e-2x" is 0.04. Text without a
// leading number gives 0, and overflow stops at the largest finite double.
TEST(TextForms, NumericValueReadsTheLeadingNumber) {
    struct Case { const char* text; double value; };
    const Case cases[] = {
        {"230", 230},      {"  231.4V", 231.4}, {"-1.5", -1.5}, {"+7", 7},     {"1.2.3", 1.2},
        {"2e3", 2000},     {"2e", 2},           {"abc", 0},     {"", 0},       {".5", 0.5},
        {"024", 24},       {"1,5", 1},          {"- 3", 0},     {"5x", 5},
        {"1.", 1},         {" \t-0.25", -0.25}, {"1.5E+2", 150}, {"4e-2x", 0.04}, {"3e+", 3},
        {"1e309", std::numeric_limits<double>::max()},
        {"-1e309", -std::numeric_limits<double>::max()},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(numericValue(QString::fromUtf8(c.text)), c.value) << c.text;
    // A number longer than any reply field is read whole.
    EXPECT_DOUBLE_EQ(numericValue(QStringLiteral("1") + QString(99, u'0') + QStringLiteral(".5")), 1e99);
}

// Numbers that are not negative get a blank in place of the sign, and a zero before the point is
// dropped. Seven significant digits are kept, so 12345678 needs an exponent.
TEST(TextForms, SignedNumberText) {
    struct Case { double value; const char* text; };
    const Case cases[] = {
        {230, " 230"},       {231.4, " 231.4"},   {0.5625, " .5625"}, {0, " 0"},
        {-2.5, "-2.5"},      {0.01234568, " 1.234568E-02"},           {1234567, " 1234567"},
        {12345678, " 1.234568E+07"},              {0.0123, " .0123"}, {50, " 50"},
    };
    for (const Case& c : cases) EXPECT_EQ(signedNumberText(c.value), QString::fromUtf8(c.text)) << c.value;
}

TEST(TextForms, NumberFieldText) {
    EXPECT_EQ(numberFieldText(u" 220.0 "), "220");
    EXPECT_EQ(numberFieldText(u"024"), "24");
    EXPECT_EQ(numberFieldText(u"2.50"), "2.5");
    EXPECT_EQ(numberFieldText(u"--"), "0");
}

TEST(TextForms, RoundHalfEven) {
    // Ties go to the even neighbour: 2.5 down, 3.5 up.
    EXPECT_EQ(roundHalfEven(2.5), 2);
    EXPECT_EQ(roundHalfEven(3.5), 4);
    EXPECT_EQ(roundHalfEven(-0.4), 0);
    // Values beyond qint64 are clamped, as a plain cast would be undefined.
    EXPECT_EQ(roundHalfEven(1e300), std::numeric_limits<qint64>::max());
}
