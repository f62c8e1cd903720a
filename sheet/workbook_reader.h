#pragma once

#include "sheet/sheet_rows.h"

#include <QString>
#include <functional>

// Reads the active sheet of a workbook (.xlsx, .xlsm or .xls, told apart by
// content, not by name) in one pass. A file that cannot be read raises
// WorkbookError naming the file and the cause: missing, empty, damaged,
// encrypted, not a workbook, or beyond the limits of a real sheet.
SheetRows ReadWorkbook(const QString& path);
// The same; what the user should know of a sheet read all the same (formula
// cells saved without values) goes to `notices`.
SheetRows ReadWorkbook(const QString& path, QStringList& notices);
// The same, telling `rowsRead` now and then how many rows have come so far.
SheetRows ReadWorkbook(const QString& path, QStringList& notices,
                       const std::function<void(std::size_t)>& rowsRead);
