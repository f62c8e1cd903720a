#pragma once

#include "sheet/sheet_rows.h"
#include "sheet/zip_guard.h"

#include <QString>

// Whether a checked zip container is an OpenDocument spreadsheet (.ods):
// its content.xml beside no Office Open XML content types.
bool IsOpenDocumentPackage(const ZipDirectory& directory);

// Reads the active sheet of an .ods (the view's ActiveTable, else the
// first) as LibreOffice shows it: each cell's text as displayed, numbers
// without a number style as General shows them, dates and times as a
// Russian desktop shows them, repeated cells and rows as many times as
// they stand. Raises WorkbookDefect.
void ReadOdsActiveSheet(const QString& path, ZipDirectory directory, SheetBuilder& cells);

// The same for a flat OpenDocument spreadsheet (.fods): the settings and the
// content in one XML file.
void ReadFlatOdsActiveSheet(const QString& path, SheetBuilder& cells);
