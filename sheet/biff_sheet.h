#pragma once

#include "sheet/sheet_rows.h"

#include <QByteArray>

// Reads the active sheet of a BIFF8 workbook stream (Excel 97 and later,
// and what LibreOffice saves as .xls) or a BIFF5 one (Excel 5 and 95, its
// strings in the workbook's code page) into `cells`: cells as the
// spreadsheet shows them, formula cells by the result saved with them.
// A stream encrypted with a password is read with Excel's own password or
// with `password`. False when the stream is of another BIFF version.
// Raises WorkbookDefect, WorkbookPasswordDefect when the password is
// missing or not the workbook's.
bool ReadBiffActiveSheet(const QByteArray& workbookStream, SheetBuilder& cells,
                         const QString& password = {});
