#pragma once

#include "sheet/sheet_rows.h"

#include <QString>

// Reads the active sheet of a zipped workbook, .xlsx or .xlsm (the first
// sheet when the workbook names none) or .ods, into `cells`. Raises
// WorkbookDefect.
void ReadXlsxActiveSheet(const QString& path, SheetBuilder& cells);
