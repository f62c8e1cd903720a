/*
 * Keeps a number as a string of significant digits, with the decimal point sitting exponent places
 * from their left: 1234.5 is "12345" with exponent 4, and 0.05 is "5" with exponent -1. Rounding
 * and the part accessors work on that string alone.
 */
#include "sheet/decimal_digits.h"

#include <cmath>

DecimalDigits DecimalDigits::of(double magnitude) {
    DecimalDigits number;
    magnitude = std::fabs(magnitude);
    if (magnitude == 0 || !std::isfinite(magnitude)) {
        return number;
    }
    // "d.dddddddddddddde±x": the 15 significant digits the spreadsheet keeps.
    const QString scientific = QString::number(magnitude, 'e', 14);
    const qsizetype e = scientific.indexOf(QLatin1Char('e'));
    number.digits = scientific.left(e).remove(QLatin1Char('.'));
    // One more than the scientific exponent, so "1.23450000000000e+03" gives 4.
    number.exponent = scientific.mid(e + 1).toInt() + 1;
    while (number.digits.endsWith(QLatin1Char('0'))) {
        number.digits.chop(1);
    }
    return number;
}

void DecimalDigits::roundTo(int decimals) {
    const qsizetype kept = qsizetype(exponent) + decimals;
    if (kept >= digits.size()) {
        return;
    }
    if (kept < 0) {
        *this = {};
        return;
    }
    // Rounds half up on the first dropped digit. 0.05 rounded to 1 decimal keeps 0 digits and
    // rounds up, the carry prepends "1" and the exponent becomes 0, which is 0.1.
    const bool up = digits.at(kept) >= QLatin1Char('5');
    digits.truncate(kept);
    if (up) {
        qsizetype at = kept - 1;
        while (at >= 0 && digits.at(at) == QLatin1Char('9')) {
            digits[at] = QLatin1Char('0');
            --at;
        }
        if (at < 0) {
            digits.prepend(QLatin1Char('1'));
            ++exponent;
        } else {
            digits[at] = QChar(digits.at(at).unicode() + 1);
        }
    }
    while (digits.endsWith(QLatin1Char('0'))) {
        digits.chop(1);
    }
    if (digits.isEmpty()) {
        exponent = 0;
    }
}

QString DecimalDigits::integerPart() const {
    if (exponent <= 0 || digits.isEmpty()) {
        return {};
    }
    QString part = digits.left(exponent);
    part += QString(exponent - part.size(), QLatin1Char('0'));
    return part;
}

QString DecimalDigits::fractionPart(int count) const {
    QString after =
        exponent < 0 ? QString(-exponent, QLatin1Char('0')) + digits : digits.mid(exponent);
    after.truncate(count);
    return after + QString(count - after.size(), QLatin1Char('0'));
}
