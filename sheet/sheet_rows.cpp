#include "sheet/sheet_rows.h"

#include "sheet/workbook_error.h"

#include <algorithm>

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
    if (forward_ != nullptr) {
        if (row >= forwardedLengths_.size()) {
            forwardedLengths_.resize(row + 1);
        }
        quint32& length = forwardedLengths_[row];
        extendRow(row, column, length);
        length = std::max<quint32>(length, quint32(column + 1));
        forward_->cell(row, column, text);
        return;
    }
    if (row >= rows_.size()) {
        rows_.resize(row + 1);
    }
    extendRow(row, column, rows_.rowLength(row));
    rows_.setCell(row, qsizetype(column), text);
}

void SheetBuilder::extendRow(quint64, quint64 column, qsizetype length) {
    if (column < quint64(length)) {
        return;
    }
    slots_ += column + 1 - length;
    if (slots_ > MaxCellSlots) {
        throw WorkbookDefect(
            QStringLiteral("лист слишком велик (больше %1 ячеек)").arg(MaxCellSlots));
    }
}

void SheetBuilder::notice(const QString& text) {
    if (forward_ != nullptr) {
        forward_->notice(text);
    } else {
        notices_ << text;
    }
}

SheetRows SheetBuilder::take() {
    return std::move(rows_);
}
