#pragma once

#include "sheet/sheet_rows.h"

#include <QString>

// Reads the active sheet of a workbook in this process: the parsing
// libraries' work, which a damaged file can crash. Only the reading child
// process (and the fuzzer) call it; everything else calls ReadWorkbook.
// Raises WorkbookError naming the file and the cause.
// `password` opens a workbook encrypted with one of its own; raises
// WorkbookPasswordError when it is needed and missing or not the one.
SheetRows ParseWorkbook(const QString& path, const QString& password = {});
// The same, handing the cells to `sink` as they come (the sheet returned is empty).
void ParseWorkbook(const QString& path, CellSink& sink, const QString& password = {});
