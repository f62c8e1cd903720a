#pragma once

#include "sheet/sheet_rows.h"

#include <QString>

// Reads the active sheet of a workbook in this process: the parsing
// libraries' work, which a damaged file can crash. Only the reading child
// process (and the fuzzer) call it; everything else calls ReadWorkbook.
// Raises WorkbookError naming the file and the cause.
SheetRows ParseWorkbook(const QString& path);
// The same, handing the cells to `sink` as they come (the sheet returned is empty).
void ParseWorkbook(const QString& path, CellSink& sink);
