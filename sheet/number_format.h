#pragma once

#include <QString>

// The number format of a cell: a built-in identifier, and the format's code
// when the workbook states one (custom formats always do).
struct NumberFormat {
    int id = 0; // 0: General
    QString code;
};

// The text a spreadsheet shows for `value` in a cell of `format`: the
// format code's sections and conditions, digit placeholders, thousands,
// scaling, percent, scientific, fractions, literal text, currency, elapsed
// time ([h]:mm:ss), with 15 significant digits. Dates and times show as a
// Russian desktop shows them (dd.MM.yyyy, HH:mm:ss) whatever the code's
// order of their parts. General shows integers in full and other numbers
// in at most 15 significant digits.
QString FormattedNumber(double value, const NumberFormat& format, bool from1904);
