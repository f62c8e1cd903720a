/*
 * Stores each row as one concatenated string plus the end offset of every cell, with texts of
 * LongText characters or more held apart as shared strings listed by column. Reads slice the row
 * string between neighbouring offsets unless the column has a long text. Writes append when the
 * column is at or past the row's end, padding skipped columns with empty cells, and otherwise
 * splice the string and shift every later offset.
 */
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

// A linear scan that returns the first entry for the column; setCell keeps at most one entry per
// column.
const QString* SheetRows::longTextOf(const Row& cells, qsizetype column) {
    for (const auto& [at, text] : cells.longTexts) {
        if (qsizetype(at) == column) {
            return &text;
        }
    }
    return nullptr;
}

void SheetRows::forgetLongText(Row& cells, qsizetype column) {
    std::erase_if(cells.longTexts,
                  [column](const auto& entry) { return qsizetype(entry.first) == column; });
}

QStringView SheetRows::cellView(std::size_t row, qsizetype column) const {
    // A row or column out of range reads as an empty view, so callers may ask for any column.
    if (row >= rows_.size() || column < 0 || column >= rowLength(row)) {
        return {};
    }
    const Row& cells = rows_[row];
    if (!cells.longTexts.empty()) {
        if (const QString* text = longTextOf(cells, column)) {
            return *text;
        }
    }
    // A cell spans from the previous cell's end to its own. For example, with text "abcdefgh" and
    // ends {3,3,8}, column 1 is empty and column 2 is "defgh".
    const quint32 start = column == 0 ? 0 : cells.ends[column - 1];
    return QStringView(cells.text).sliced(start, cells.ends[column] - start);
}

QString SheetRows::cell(std::size_t row, qsizetype column) const {
    if (row < rows_.size() && !rows_[row].longTexts.empty()) {
        if (const QString* text = longTextOf(rows_[row], column)) {
            // Returned before cellView, so a long text is not rebuilt from a view.
            return *text; // shared, not copied
        }
    }
    return cellView(row, column).toString();
}

void SheetRows::setCell(std::size_t row, qsizetype column, const QString& text) {
    if (row >= rows_.size()) {
        // Rows skipped by the write become empty rows.
        rows_.resize(row + 1);
    }
    Row& cells = rows_[row];
    const bool isLong = text.size() >= LongText;
    // A long text takes no room in the row string: its cell is packed as empty and kept in
    // longTexts.
    const QStringView packed = isLong ? QStringView() : QStringView(text);
    const quint32 textEnd = cells.ends.empty() ? 0 : cells.ends.back();
    if (column >= qsizetype(cells.ends.size())) {
        // Cells come in order as a sheet is read: the common case appends.
        cells.ends.resize(column, textEnd);
        cells.text += packed;
        cells.ends.push_back(textEnd + quint32(packed.size()));
    } else {
        // Any old long text for the column is dropped first, so a column never has two entries.
        forgetLongText(cells, column);
        const quint32 start = column == 0 ? 0 : cells.ends[column - 1];
        const qint64 change = packed.size() - qint64(cells.ends[column] - start);
        cells.text.replace(start, cells.ends[column] - start, packed.data(), packed.size());
        // The cell's own end and every later end move by the change in length; earlier ends stay
        // as they are.
        for (std::size_t next = std::size_t(column); next < cells.ends.size(); ++next) {
            cells.ends[next] = quint32(qint64(cells.ends[next]) + change);
        }
    }
    if (isLong) {
        cells.longTexts.emplace_back(quint32(column), text);
    }
}

void SheetRows::push_back(const QStringList& row) {
    rows_.emplace_back();
    for (qsizetype column = 0; column < row.size(); ++column) {
        setCell(rows_.size() - 1, column, row[column]);
    }
}
