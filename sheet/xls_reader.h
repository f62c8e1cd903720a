#pragma once

#include "sheet/sheet_rows.h"

#include <QString>

// Reads the active sheet of a legacy .xls workbook into `cells`, one saved
// with a password by `password`. Raises WorkbookDefect.
void ReadXlsActiveSheet(const QString& path, SheetBuilder& cells, const QString& password);
