#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>

// Reading a cell of a column the sheet does not have fails the row.
class MissingColumnError : public std::runtime_error {
public:
    explicit MissingColumnError(const QString& header);
};

// One object row as read from its grid at the moment the row is processed,
// with the header row it was read with, so cells are found by header.
class SheetRow {
public:
    SheetRow(int index, QStringList header, QStringList cells)
        : index_(index), header_(std::move(header)), cells_(std::move(cells)) {}

    int index() const { return index_; }
    bool hasColumn(const QString& header) const { return header_.contains(header); }
    // The cell under the first header that equals `header`; raises
    // MissingColumnError when there is none.
    QString cell(const QString& header) const;
    QString cellAt(int column) const { return cells_.value(column); }

private:
    int index_;
    QStringList header_;
    QStringList cells_;
};
