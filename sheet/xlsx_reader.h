#pragma once

#include "sheet/sheet_rows.h"

#include <QString>

// Reads the active sheet of an .xlsx or .xlsm workbook (the first sheet
// when the workbook names none) into `cells`. Raises WorkbookDefect.
void ReadXlsxActiveSheet(const QString& path, SheetBuilder& cells);
