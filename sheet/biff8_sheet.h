#pragma once

#include "sheet/sheet_rows.h"

#include <QByteArray>

// Reads the active sheet of a BIFF8 workbook stream (Excel 97 and later,
// and what LibreOffice saves as .xls) into `cells`: cells as the
// spreadsheet shows them, formula cells by the result saved with them.
// False when the stream is of an older BIFF version, which this does not
// read. Raises WorkbookDefect.
bool ReadBiff8ActiveSheet(const QByteArray& workbookStream, SheetBuilder& cells);
