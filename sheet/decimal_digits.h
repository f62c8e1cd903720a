#pragma once

#include <QString>

// A number as the spreadsheet keeps it for showing: at most 15 significant
// decimal digits, so that 489290024005182976 shows as 489290024005183000
// and 1.00499999… as 1.005.
struct DecimalDigits {
    QString digits;   // the significant digits, no leading or trailing zeros; empty for zero
    int exponent = 0; // the number is 0.digits × 10^exponent

    static DecimalDigits of(double magnitude);

    // Rounds half away from zero, keeping `decimals` digits after the point.
    void roundTo(int decimals);
    // The digits before the point; empty for a number below one.
    QString integerPart() const;
    // The first `count` digits after the point.
    QString fractionPart(int count) const;
    bool isZero() const { return digits.isEmpty(); }
};
