/*
 * Wraps a SheetRows as a grid as wide as its longest row, with a hidden flag per column and a
 * selected flag per row. Row 0 is the header row; searches by header use it, while searches by
 * value skip it. Cell arguments come column first. setCell writes only inside the grid, and
 * removeRow drops the row's selected flag with it, so both flag vectors stay aligned with the
 * rows.
 */
#include "sheet/sheet_model.h"

#include <algorithm>

SheetModel::SheetModel(SheetRows rows) : rows_(std::move(rows)) {
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        // The width is fixed here: no later call recomputes it, not even removeRow.
        columns_ = std::max(columns_, static_cast<int>(rows_.rowLength(row)));
    }
    hiddenColumns_.assign(columns_, false);
    selectedRows_.assign(rows_.size(), false);
}

QString SheetModel::cell(int column, int row) const {
    if (row < 0 || row >= rowCount() || column < 0) {
        return {};
    }
    return rows_.cell(row, column);
}

void SheetModel::setCell(int column, int row, const QString& text) {
    // Writes outside the existing grid are ignored, so the sheet never grows and columns_ stays
    // its width.
    if (row < 0 || row >= rowCount() || column < 0 || column >= columns_) {
        return;
    }
    rows_.setCell(row, column, text);
}

QStringList SheetModel::rowCells(int row) const {
    if (row < 0 || row >= rowCount()) {
        return {};
    }
    QStringList cells = rows_.at(row);
    // Short rows are padded with empty strings to the full width.
    cells.resize(columns_);
    return cells;
}

std::optional<int> SheetModel::findColumn(const QString& header) const {
    if (rows_.empty()) {
        return std::nullopt;
    }
    // An exact, case-sensitive match in the header row; the first match wins.
    const qsizetype index = rows_.front().indexOf(header);
    return index < 0 ? std::nullopt : std::optional<int>(static_cast<int>(index));
}

std::optional<int> SheetModel::findLastWholeCell(const QString& text) const {
    std::optional<int> found;
    for (int column = 0; column < columns_; ++column) {
        if (hiddenColumns_[column]) {
            continue;
        }
        // Scans column by column, and each match overwrites found. The result is the lowest
        // matching row of the rightmost visible column that matches, not the greatest row overall:
        // matches at row 9 in column 0 and row 3 in column 2 give 3.
        for (int row = 1; row < rowCount(); ++row) {
            if (rows_.cellView(row, column).compare(text, Qt::CaseInsensitive) == 0) {
                found = row;
            }
        }
    }
    return found;
}

bool SheetModel::isColumnHidden(int column) const {
    return column >= 0 && column < columns_ && hiddenColumns_[column];
}

void SheetModel::setColumnHidden(int column, bool hidden) {
    if (column >= 0 && column < columns_) {
        hiddenColumns_[column] = hidden;
    }
}

void SheetModel::showAllColumns() {
    hiddenColumns_.assign(columns_, false);
}

bool SheetModel::isRowSelected(int row) const {
    return row >= 0 && row < rowCount() && selectedRows_[row];
}

void SheetModel::setRowSelected(int row, bool selected) {
    if (row >= 0 && row < rowCount()) {
        selectedRows_[row] = selected;
    }
}

QList<int> SheetModel::selectedRows() const {
    QList<int> rows;
    for (int row = 0; row < rowCount(); ++row) {
        if (selectedRows_[row]) {
            rows << row;
        }
    }
    return rows;
}

void SheetModel::removeRow(int row) {
    if (row < 0 || row >= rowCount()) {
        return;
    }
    rows_.erase(row);
    // The selection is erased at the same index, so later rows keep their flags.
    selectedRows_.erase(selectedRows_.begin() + row);
}

// The sheet is taken to be of this kind when cell A1 contains either the Russian or the English
// heading.
bool IsUserSheet(const QString& cellA1) {
    return cellA1.contains(QStringLiteral("Учетная запись")) ||
           cellA1.contains(QStringLiteral("Account name"));
}

bool IsGroupSheet(const QString& cellB1) {
    return cellB1.contains(QStringLiteral("Тип группы")) ||
           cellB1.contains(QStringLiteral("Group type"));
}

void DropEmptyFirstObjectRow(SheetModel& sheet) {
    // cell(0, 1) is column 0 of row 1, the first row under the header; only that row is ever
    // removed.
    if (sheet.rowCount() > 1 && sheet.cell(0, 1).isEmpty()) {
        sheet.removeRow(1);
    }
}
