#pragma once

#include "sheet/sheet_rows.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// A loaded sheet as a grid holds it: row 0 the column headers, rows 1 and up
// the objects; hidden columns and the per-row selection. Plain data, so that
// a view can show 100 000 rows without an item per cell.
class SheetModel {
public:
    SheetModel() = default;
    explicit SheetModel(SheetRows rows);

    int rowCount() const { return static_cast<int>(rows_.size()); }
    int columnCount() const { return columns_; }

    // The cell's text; "" outside the sheet.
    QString cell(int column, int row) const;
    void setCell(int column, int row, const QString& text);
    // A row's cells, as many as the sheet has columns.
    QStringList rowCells(int row) const;
    QStringList headerRow() const { return rowCells(0); }

    // The first column from the left whose header equals `header` exactly;
    // hidden columns count.
    std::optional<int> findColumn(const QString& header) const;

    // The row of the last cell, searching down each visible column from the
    // left, whose whole text equals `text` ignoring letter case; the header
    // row is not searched.
    std::optional<int> findLastWholeCell(const QString& text) const;

    bool isColumnHidden(int column) const;
    void setColumnHidden(int column, bool hidden);
    void showAllColumns();

    bool isRowSelected(int row) const;
    void setRowSelected(int row, bool selected);
    QList<int> selectedRows() const;

    void removeRow(int row);

private:
    SheetRows rows_;
    int columns_ = 0;
    std::vector<bool> hiddenColumns_;
    std::vector<bool> selectedRows_;
};

// What a sheet holds, told by its first cells.
bool IsUserSheet(const QString& cellA1); // "Учетная запись" or "Account name" within A1
bool IsGroupSheet(const QString& cellB1); // "Тип группы" or "Group type" within B1

// Deletes row 1 once when its first cell is empty: exported sheets often
// leave an empty line under the headers.
void DropEmptyFirstObjectRow(SheetModel& sheet);
