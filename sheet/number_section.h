#pragma once

#include <QString>

// The text one section of a number format shows for a number's magnitude
// (the sign is the caller's): digit placeholders 0 # ?, the decimal point,
// thousands separators and scaling commas, percent, scientific notation
// (E+ E-), fractions (# ?/?, ?/8), quoted and escaped literals, _x padding
// (a space), * fills (nothing: a cell's width is not known here), currency
// and locale brackets ([$USD-409] shows USD, [$-419] nothing), General and @.
struct ShownNumber {
    QString text;
    bool showsOnlyZeros = true; // no digit other than 0: a minus sign would mislead
};
ShownNumber ShowNumberSection(const QString& code, double magnitude);
