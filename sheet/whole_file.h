#pragma once

#include <QByteArray>
#include <QString>

// The whole of a file that is read at once (an .xls container, an encrypted
// package, a flat spreadsheet, separated values), at most 512 MB: far
// beyond any real one, far below what would exhaust the reader. Raises
// WorkbookDefect with the system's reason, or when the file is larger.
QByteArray ReadWholeFile(const QString& path);
