#pragma once

#include "sheet/sheet_rows.h"

#include <QByteArray>
#include <QString>

// Reads a file of separated values as Excel and LibreOffice write them:
// UTF-8 with or without its mark, UTF-16 with its mark, else Windows-1251;
// the separator (";", "," or tab) told by the first line, or by a first
// line "sep=;" as Excel writes it; fields quoted with doubled quotes inside,
// line breaks within quotes kept (as LF). Every cell is text as written:
// no number is guessed, so 00123 stays 00123. Raises WorkbookDefect.
void ReadCsvSheet(const QString& path, SheetBuilder& cells);

// The same for text already read, for tests and the fuzzer.
void ParseCsv(const QByteArray& bytes, SheetBuilder& cells);
