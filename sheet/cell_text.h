#pragma once

#include <QByteArray>
#include <QString>
#include <string_view>

// How a cell's value becomes the text a grid cell holds.

// Integral numbers without decimals or exponent (1234567 stays "1234567"),
// other numbers in their shortest form that reads back to the same value.
// Either way no digit appears that the value's shortest form lacks.
QString NumberText(double value);

enum class DateTimeKind { None, Date, Time, DateTime };

// Whether a number format shows a date, a time or both. Built-in formats go
// by their identifier, custom ones by their code.
DateTimeKind DateTimeKindOf(int numberFormatId, const QString& formatCode);

// A spreadsheet serial day number as dd.MM.yyyy, HH:mm:ss, or both.
QString DateTimeText(double serial, DateTimeKind kind, bool from1904);

// Undoes the escapes "_xHHHH_" with which Excel writes characters that XML
// cannot carry (a carriage return is "_x000D_"; "_x005F_" is the underscore
// that keeps a literal "_x0041_" from being read as an escape).
QString DecodeXmlEscapes(const QString& text);

// Whether the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);
