#pragma once

#include <QString>

// The number format of a cell: a built-in identifier, and the format's code
// when the workbook states one (custom formats always do).
struct NumberFormat {
    int id = 0; // 0: General
    QString code;
};

// The text a spreadsheet shows for `value` in a cell of `format`, for the
// formats an export uses: dates and times (dd.MM.yyyy, HH:mm:ss), integers
// padded with zeros (00000), fixed decimals (0.00) and percentages (0%,
// 0.00%). Any other format shows the number as General does: integers in
// full, others in the shortest form that reads back to the same value.
QString FormattedNumber(double value, const NumberFormat& format, bool from1904);
