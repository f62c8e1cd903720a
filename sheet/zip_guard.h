#pragma once

#include <QString>

// Checks a zip container's directory before anything is inflated, so that a
// workbook cannot make the reader allocate without bound (a "zip bomb").
// Raises WorkbookDefect with the cause when the container is unfit.
void CheckZipContainer(const QString& path);

inline constexpr quint64 MaxZipEntrySize = 512ull << 20;
inline constexpr quint64 MaxZipTotalSize = 2048ull << 20;
// Spreadsheet XML packs some 10 to 200 times; far more is a zip bomb.
inline constexpr quint64 MaxZipRatio = 1000;
