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
// times as much. A long text is kept by reference instead, so that one
// shared string in many cells (as a workbook's string table makes it) is
// held once.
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
    // The characters a row keeps in place (its long texts aside).
    qsizetype rowTextSize(std::size_t row) const { return rows_[row].text.size(); }
    // The cell's text, viewed where it is kept: valid until the row changes.
    QStringView cellView(std::size_t row, qsizetype column) const;
    QString cell(std::size_t row, qsizetype column) const;

    // Texts at least this long are kept by reference.
    static constexpr qsizetype LongText = 256;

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
        // The long texts, by column; their cells take no room in `text`.
        std::vector<std::pair<quint32, QString>> longTexts;
    };
    static const QString* longTextOf(const Row& cells, qsizetype column);
    static void forgetLongText(Row& cells, qsizetype column);

    std::vector<Row> rows_;
};
