#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>

// Reading a cell of a column the sheet does not have fails the row.
class MissingColumnError : public std::runtime_error {
public:
    explicit MissingColumnError(const QString& header);
};

// A cell whose text the row cannot take: a line break or NUL in a name, a
// server named in a distinguished name. The message names the cell.
class CellError : public std::runtime_error {
public:
    explicit CellError(const QString& message) : std::runtime_error(message.toStdString()) {}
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
    // The cell of a name (account, relative name): one line, no NUL. Raises CellError.
    QString nameCell(const QString& header) const;
    // The cell of a distinguished name: a name, and no server before it
    // ("host:port/DN"): the server comes from the connection settings only.
    // Raises CellError.
    QString dnCell(const QString& header) const;
    // The cell of an attribute value: line breaks are kept, a NUL is refused.
    QString valueCell(const QString& header) const;

private:
    int index_;
    QStringList header_;
    QStringList cells_;
};
