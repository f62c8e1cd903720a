#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <initializer_list>
#include <vector>

// A sheet as rows of cell texts; row 0 is the sheet's first row. Rows may
// differ in length: a row ends at its last cell that holds text. Each row
// keeps the texts of its cells in one string, so that a sheet of a million
// cells costs little more than its text: a string per cell would cost three
// times as much.
class SheetRows {
public:
    SheetRows() = default;
    SheetRows(std::initializer_list<QStringList> rows);

    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }

    // A row's cells, as many as it holds.
    QStringList at(std::size_t row) const;
    QStringList operator[](std::size_t row) const { return at(row); }
    QStringList front() const { return at(0); }
    qsizetype rowLength(std::size_t row) const { return qsizetype(rows_[row].ends.size()); }
    // The cell's text, viewed where it is kept: valid until the row changes.
    QStringView cellView(std::size_t row, qsizetype column) const;
    QString cell(std::size_t row, qsizetype column) const {
        return cellView(row, column).toString();
    }

    // Sets a cell, making room for its row and column as needed.
    void setCell(std::size_t row, qsizetype column, const QString& text);
    void push_back(const QStringList& row);
    void resize(std::size_t rows) { rows_.resize(rows); }
    void erase(std::size_t row) { rows_.erase(rows_.begin() + qsizetype(row)); }

    class const_iterator {
    public:
        using value_type = QStringList;
        using difference_type = std::ptrdiff_t;
        const_iterator(const SheetRows* rows, std::size_t row) : rows_(rows), row_(row) {}
        QStringList operator*() const { return rows_->at(row_); }
        const_iterator& operator++() {
            ++row_;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return row_ == other.row_; }

    private:
        const SheetRows* rows_;
        std::size_t row_;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, rows_.size()}; }

private:
    struct Row {
        QString text;
        std::vector<quint32> ends; // where each cell's text ends in `text`
    };

    std::vector<Row> rows_;
};
