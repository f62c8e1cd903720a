#pragma once

#include "sheet/packed_rows.h"

#include <QStringList>

// A sheet as RFC 4180 records, one per row up to its last row holding a
// cell, each as wide as the sheet's widest row; a field holding a comma, a
// quote or a line break is quoted, its quotes doubled. The records carry no
// terminator.
QStringList SheetAsCsv(const SheetRows& rows);
