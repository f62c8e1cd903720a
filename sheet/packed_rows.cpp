#include "sheet/packed_rows.h"

SheetRows::SheetRows(std::initializer_list<QStringList> rows) {
    for (const QStringList& row : rows) {
        push_back(row);
    }
}

QStringList SheetRows::at(std::size_t row) const {
    QStringList cells;
    const qsizetype length = rowLength(row);
    cells.reserve(length);
    for (qsizetype column = 0; column < length; ++column) {
        cells << cell(row, column);
    }
    return cells;
}

QStringView SheetRows::cellView(std::size_t row, qsizetype column) const {
    if (row >= rows_.size() || column < 0 || column >= rowLength(row)) {
        return {};
    }
    const Row& cells = rows_[row];
    const quint32 start = column == 0 ? 0 : cells.ends[column - 1];
    return QStringView(cells.text).sliced(start, cells.ends[column] - start);
}

void SheetRows::setCell(std::size_t row, qsizetype column, const QString& text) {
    if (row >= rows_.size()) {
        rows_.resize(row + 1);
    }
    Row& cells = rows_[row];
    const quint32 textEnd = cells.ends.empty() ? 0 : cells.ends.back();
    if (column >= qsizetype(cells.ends.size())) {
        // Cells come in order as a sheet is read: the common case appends.
        cells.ends.resize(column, textEnd);
        cells.text += text;
        cells.ends.push_back(textEnd + quint32(text.size()));
        return;
    }
    const quint32 start = column == 0 ? 0 : cells.ends[column - 1];
    const qint64 change = text.size() - qint64(cells.ends[column] - start);
    cells.text.replace(start, cells.ends[column] - start, text);
    for (std::size_t next = std::size_t(column); next < cells.ends.size(); ++next) {
        cells.ends[next] = quint32(qint64(cells.ends[next]) + change);
    }
}

void SheetRows::push_back(const QStringList& row) {
    Row cells;
    cells.ends.reserve(row.size());
    for (const QString& text : row) {
        cells.text += text;
        cells.ends.push_back(quint32(cells.text.size()));
    }
    rows_.push_back(std::move(cells));
}
