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
// How a workbook is read beyond the defaults.
struct WorkbookReading {
    // Opens a workbook encrypted with a password of its own; without the
    // right one WorkbookPasswordError is raised.
    QString password;
    // Told now and then how many rows have come so far.
    std::function<void(std::size_t)> rowsRead;
};
SheetRows ReadWorkbook(const QString& path, QStringList& notices, const WorkbookReading& reading);
