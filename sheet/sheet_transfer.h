#pragma once

#include "sheet/sheet_rows.h"

#include <QByteArray>
#include <cstdio>

// The compact form in which the reading child hands a sheet to its parent:
// a mark, the row count, and per row its cell count and each cell's UTF-16
// text with its length. Written and read in one pass each.
void WriteSheetRows(std::FILE* out, const SheetRows& rows);

// The sheet in `bytes`; false when they are not a whole sheet in that form.
bool ReadSheetRows(const QByteArray& bytes, SheetRows& rows);
