#pragma once

#include "sheet/sheet_rows.h"

#include <QString>

// Reads the active sheet of a zipped workbook, .xlsx or .xlsm (the first
// sheet when the workbook names none) or .ods, into `cells`. Raises
// WorkbookDefect.
void ReadXlsxActiveSheet(const QString& path, SheetBuilder& cells);

// Reads the active sheet of an .xlsx that Office keeps encrypted in a
// compound file, when it is encrypted with Excel's default password (a
// workbook whose structure or sheets are protected). Raises WorkbookDefect,
// "файл зашифрован паролем" when a password of its own is needed.
void ReadEncryptedXlsx(const QString& path, SheetBuilder& cells, const QString& password = {});
