#pragma once

#include "sheet/sheet_rows.h"

#include <QString>

// Reads the first sheet of a legacy .xls workbook. Raises WorkbookDefect.
SheetRows ReadXlsFirstSheet(const QString& path);
