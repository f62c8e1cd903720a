#include "sheet/sheet_rows.h"

#include "sheet/workbook_error.h"

void SheetBuilder::setCell(quint64 row, quint64 column, QString text) {
    if (row >= MaxRows || column >= MaxColumns) {
        throw WorkbookDefect(
            QStringLiteral("ячейка за пределами листа Excel (строка %1, столбец %2)")
                .arg(row + 1)
                .arg(column + 1));
    }
    if (text.isEmpty()) {
        return;
    }
    if (row >= rows_.size()) {
        rows_.resize(row + 1);
    }
    QStringList& cells = rows_[row];
    if (column >= quint64(cells.size())) {
        slots_ += column + 1 - cells.size();
        if (slots_ > MaxCellSlots) {
            throw WorkbookDefect(
                QStringLiteral("лист слишком велик (больше %1 ячеек)").arg(MaxCellSlots));
        }
        cells.resize(column + 1);
    }
    cells[column] = std::move(text);
}

SheetRows SheetBuilder::take() {
    return std::move(rows_);
}
