#pragma once

#include "export/exported_sheet.h"

#include <QString>
#include <stdexcept>

// An export that could not be written; the message names the file and why.
class ExportWriteError : public std::runtime_error {
public:
    explicit ExportWriteError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// Writes `sheet` as an .xlsx workbook at `path`, every cell as text, the
// header row bold and frozen, an autofilter over it and the columns sized to
// their contents. The workbook is written beside `path` first and then put in
// its place, so a failure leaves an existing file as it was.
void WriteExportWorkbook(const QString& path, const ExportedSheet& sheet, const QString& sheetName);
