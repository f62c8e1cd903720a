#pragma once

#include "sheet/sheet_rows.h"

#include <QString>

// Reads the active sheet of an .xlsx or .xlsm workbook (the first sheet
// when the workbook names none). Raises WorkbookDefect.
SheetRows ReadXlsxActiveSheet(const QString& path, CellSink* sink = nullptr);
