#pragma once

#include <QStringList>
#include <vector>

// A sheet as rows of cell texts; row 0 is the sheet's first row. Rows may
// differ in length: a row ends at its last cell that holds text.
using SheetRows = std::vector<QStringList>;

// Collects cells as a reader meets them, within the limits of a real sheet,
// so that a hostile file cannot make it allocate without bound.
class SheetBuilder {
public:
    // 0-based position; empty texts take no room. Raises WorkbookDefect.
    void setCell(quint64 row, quint64 column, QString text);
    SheetRows take();

    static constexpr quint64 MaxRows = 1048576; // the largest sheet Excel makes
    static constexpr quint64 MaxColumns = 16384;
    static constexpr quint64 MaxCellSlots = 20000000;

private:
    SheetRows rows_;
    quint64 slots_ = 0;
};
