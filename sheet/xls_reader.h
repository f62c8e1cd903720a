#pragma once

#include "sheet/sheet_rows.h"

#include <QString>

// Reads the active sheet of a legacy .xls workbook into `cells`. Raises
// WorkbookDefect.
void ReadXlsActiveSheet(const QString& path, SheetBuilder& cells);
