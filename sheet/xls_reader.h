#pragma once

#include "sheet/sheet_rows.h"

#include <QString>

// Reads the first sheet of a legacy .xls workbook, or hands its cells to
// `sink` as they come. Raises WorkbookDefect.
SheetRows ReadXlsFirstSheet(const QString& path, CellSink* sink = nullptr);
