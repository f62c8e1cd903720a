/*
 * Wraps a sheet as a Qt table model and shows it in an editable grid view. The model shifts every
 * row by one: view row r is sheet row r+1, because sheet row 0 holds the header texts. Check
 * problems are kept in a map keyed by sheet row, and every edit, removal and sort moves or drops
 * them. The grid reads its hidden columns from the sheet's own record after each model reset, so a
 * column stays hidden across setSheet and sort. Copy, paste, Delete and right click are handled by
 * the view itself before the base QTableView sees them.
 */
#include "app/sheet_grid.h"

#include <QApplication>
#include <QClipboard>
#include <QCollator>
#include <QColor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>

void SheetTableModel::setSheet(SheetModel sheet) {
    // Replacing the sheet drops every problem mark, since its row numbers would point at the old
    // sheet's rows.
    beginResetModel();
    sheet_ = std::move(sheet);
    problems_.clear();
    endResetModel();
}

void SheetTableModel::setRowProblems(std::map<int, QString> problems) {
    problems_ = std::move(problems);
    // A fresh map may unmark rows as well as mark them, so the whole table is repainted, but only
    // for the two mark roles.
    if (rowCount() > 0) {
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                           {Qt::BackgroundRole, Qt::ToolTipRole});
    }
}

void SheetTableModel::clearRowMark(int row) {
    if (problems_.erase(row) > 0) {
        // The map's key is a sheet row, so the view row is one less: sheet row 4 is view row 3.
        Q_EMIT dataChanged(index(row - 1, 0), index(row - 1, columnCount() - 1),
                           {Qt::BackgroundRole, Qt::ToolTipRole});
    }
}

int SheetTableModel::rowCount(const QModelIndex& parent) const {
    // Row 0 of the sheet is the header, so a sheet of 1 or 0 rows shows no data rows.
    return parent.isValid() ? 0 : std::max(0, sheet_.rowCount() - 1);
}

int SheetTableModel::columnCount(const QModelIndex& parent) const {
    // At least one column is reported, even for an empty sheet.
    return parent.isValid() ? 0 : std::max(1, sheet_.columnCount());
}

QVariant SheetTableModel::data(const QModelIndex& index, int role) const {
    if (role == Qt::BackgroundRole || role == Qt::ToolTipRole) {
        // Marks are keyed by sheet row, hence the +1 on the view row.
        const auto problem = problems_.find(index.row() + 1);
        if (problem == problems_.end()) {
            return {};
        }
        return role == Qt::ToolTipRole ? QVariant(problem->second)
                                       : QVariant(QColor(255, 214, 214));
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole) {
        return {};
    }
    return sheet_.cell(index.column(), index.row() + 1);
}

bool SheetTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid()) {
        return false;
    }
    // The cell is written to sheet row view row + 1; editing any cell of a row unmarks the whole
    // row, as the check's result no longer holds for it.
    sheet_.setCell(index.column(), index.row() + 1, value.toString());
    Q_EMIT dataChanged(index, index);
    clearRowMark(index.row() + 1);
    return true;
}

QVariant SheetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) {
        return {};
    }
    if (orientation == Qt::Horizontal) {
        return sheet_.cell(section, 0);
    }
    // Vertical headers count from 1, so the numbers shown match the jobs' row numbering.
    return section + 1;
}

Qt::ItemFlags SheetTableModel::flags(const QModelIndex& index) const {
    // Every cell is editable, including those of hidden columns.
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

bool SheetTableModel::removeRows(int row, int count, const QModelIndex& parent) {
    // The whole range must lie within the data rows; a partly out-of-range request removes
    // nothing.
    if (parent.isValid() || row < 0 || count < 1 || row + count > rowCount()) {
        return false;
    }
    beginRemoveRows(parent, row, row + count - 1);
    for (int i = 0; i < count; ++i) {
        // Removing the same sheet index count times deletes count consecutive rows, as each
        // removal moves the next row up.
        sheet_.removeRow(row + 1);
    }
    std::map<int, QString> kept;
    // Removed view rows row..row+count-1 are sheet rows row+1..row+count. Marks before them stay,
    // marks on them are dropped, marks after them move up by count: removing view row 2 (sheet row
    // 3) with count 1 moves a mark on sheet row 5 to 4.
    for (auto& [marked, reasons] : problems_) {
        if (marked <= row) {
            kept[marked] = std::move(reasons);
        } else if (marked > row + count) {
            kept[marked - count] = std::move(reasons);
        }
    }
    problems_ = std::move(kept);
    endRemoveRows();
    return true;
}

void SheetTableModel::sort(int column, Qt::SortOrder order) {
    // Fewer than two data rows have no order to change.
    if (sheet_.rowCount() < 3) {
        return;
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // One key per row, so a large sheet sorts in n log n cheap comparisons.
    // Numbers sort as numbers, before texts.
    struct SortKey {
        bool isNumber;
        double number;
        QCollatorSortKey text;
        int row;
    };
    std::vector<SortKey> keys;
    keys.reserve(sheet_.rowCount() - 1);
    for (int row = 1; row < sheet_.rowCount(); ++row) {
        const QString text = sheet_.cell(column, row);
        bool isNumber = false;
        // A cell counts as a number only if all of its trimmed text parses as one: " 12 " does,
        // "12a" does not.
        const double number = text.trimmed().toDouble(&isNumber);
        keys.push_back({isNumber, number, collator.sortKey(text), row});
    }
    const auto less = [](const SortKey& a, const SortKey& b) {
        // Numbers come before texts in ascending order; descending swaps the arguments, so texts
        // then come before numbers.
        if (a.isNumber != b.isNumber) {
            return a.isNumber;
        }
        return a.isNumber ? a.number < b.number : a.text.compare(b.text) < 0;
    };
    // A stable sort keeps equal cells in their current order. Ascending, "10", "9" and "abc" end
    // as 9, 10, abc.
    std::stable_sort(keys.begin(), keys.end(), [&](const SortKey& a, const SortKey& b) {
        return order == Qt::AscendingOrder ? less(a, b) : less(b, a);
    });
    std::vector<int> rows;
    rows.reserve(keys.size());
    for (const SortKey& key : keys) {
        rows.push_back(key.row);
    }
    // The header row is put back first so it stays sheet row 0.
    SheetRows sorted{sheet_.rowCells(0)};
    std::map<int, QString> problems;
    for (const int row : rows) {
        sorted.push_back(sheet_.rowCells(row));
        if (const auto marked = problems_.find(row); marked != problems_.end()) {
            // A mark moves with its row: the new sheet row is the index the row was just pushed
            // at.
            problems[static_cast<int>(sorted.size()) - 1] = std::move(marked->second);
        }
    }
    // Hidden columns are read before the sheet is rebuilt from plain rows, then set again on the
    // new sheet.
    std::vector<bool> hidden;
    hidden.reserve(std::size_t(sheet_.columnCount()));
    for (int c = 0; c < sheet_.columnCount(); ++c) {
        hidden.push_back(sheet_.isColumnHidden(c));
    }
    // A reset, so that no selection is left on rows that now hold other objects.
    beginResetModel();
    sheet_ = SheetModel(std::move(sorted));
    problems_ = std::move(problems);
    for (int c = 0; c < int(hidden.size()); ++c) {
        sheet_.setColumnHidden(c, hidden[c]);
    }
    // The reset also fires syncHiddenColumns, so the view hides the same columns as before.
    endResetModel();
}

SheetGrid::SheetGrid(int defaultColumnWidth, QWidget* parent)
    : QTableView(parent), model_(new SheetTableModel(this)) {
    setModel(model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // Header clicks sort through the model's sort.
    setSortingEnabled(true);
    // Rows keep one height, so 100 000 of them scroll smoothly; a cell's
    // further lines show in the editor.
    setWordWrap(false);
    horizontalHeader()->setDefaultSectionSize(defaultColumnWidth);
    horizontalHeader()->setSectionsClickable(true);
    // No sort indicator is drawn, although a click still sorts.
    horizontalHeader()->setSortIndicatorShown(false);
    horizontalHeader()->setMinimumHeight(22);
    verticalHeader()->setDefaultSectionSize(22);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Both setSheet and sort reset the model, and a reset shows every column again, so the view
    // reapplies the sheet's hidden columns after each one.
    connect(model_, &QAbstractItemModel::modelReset, this, &SheetGrid::syncHiddenColumns);
}

bool SheetGrid::isGridRowSelected(int row) const {
    // Row 0 is the header, so it is never selected; row n is view row n-1.
    return row >= 1 && selectionModel()->isRowSelected(row - 1, QModelIndex());
}

void SheetGrid::selectGridRows(const QList<int>& rows) {
    QItemSelection selection;
    for (const int row : rows) {
        // Numbers outside the data rows are skipped rather than refused.
        if (row >= 1 && row < gridRowCount()) {
            selection.select(model_->index(row - 1, 0), model_->index(row - 1, 0));
        }
    }
    // Rows with ClearAndSelect selects each listed row across all columns and drops any earlier
    // selection.
    selectionModel()->select(selection,
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The view scrolls to the first row in the list, not to the lowest row number.
    if (!rows.isEmpty() && rows.front() >= 1 && rows.front() < gridRowCount()) {
        scrollTo(model_->index(rows.front() - 1, 0));
    }
}

int SheetGrid::selectedGridRowCount() const {
    // Counts rows selected as a whole, which matches the row-wise selection this view uses.
    return static_cast<int>(selectionModel()->selectedRows().size());
}

void SheetGrid::setGridColumnHidden(int column, bool hidden) {
    // The sheet keeps the state too, so syncHiddenColumns restores it after a reset.
    model_->sheet().setColumnHidden(column, hidden);
    setColumnHidden(column, hidden);
}

void SheetGrid::syncHiddenColumns() {
    for (int column = 0; column < model_->columnCount(); ++column) {
        setColumnHidden(column, model_->sheet().isColumnHidden(column));
    }
}

void SheetGrid::keyPressEvent(QKeyEvent* event) {
    // Delete removes only the current row, not the whole selection; while a cell editor is open
    // the key goes to the editor.
    if (event->key() == Qt::Key_Delete && state() != QAbstractItemView::EditingState) {
        if (currentIndex().isValid()) {
            model_->removeRows(currentIndex().row(), 1);
        }
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        pasteClipboard();
        return;
    }
    QTableView::keyPressEvent(event);
}

void SheetGrid::mousePressEvent(QMouseEvent* event) {
    // A right click selects the row under it, so the context menu acts on it.
    if (event->button() == Qt::RightButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        // An already selected row keeps the full selection, so the context menu acts on every
        // selected row; a click off the rows changes nothing.
        if (index.isValid() && !selectionModel()->isRowSelected(index.row(), QModelIndex())) {
            selectionModel()->select(index, QItemSelectionModel::ClearAndSelect |
                                                QItemSelectionModel::Rows);
            setCurrentIndex(index);
        }
        // A right click never reaches the base class, which would otherwise change the selection
        // on its own terms.
        return;
    }
    QTableView::mousePressEvent(event);
}

void SheetGrid::copySelection() {
    QModelIndexList cells = selectionModel()->selectedIndexes();
    // Indexes sort by row, then column, so cells come out in reading order.
    std::sort(cells.begin(), cells.end());
    QString text;
    int lastRow = -1;
    for (const QModelIndex& cell : cells) {
        // Hidden columns are left out of the copied text.
        if (isColumnHidden(cell.column())) {
            continue;
        }
        if (lastRow >= 0) {
            // A tab separates cells of one row and a newline separates rows; rows 2 and 5 with two
            // columns give "a2\tb2\na5\tb5", with no empty lines for the rows between.
            text += cell.row() == lastRow ? QLatin1Char('\t') : QLatin1Char('\n');
        }
        text += cell.data().toString();
        lastRow = cell.row();
    }
    QApplication::clipboard()->setText(text);
}

void SheetGrid::pasteClipboard() {
    const QModelIndex start = currentIndex();
    if (!start.isValid()) {
        return;
    }
    // The text is laid out from the current cell on: each line fills one row down and each
    // tab-separated part one column right.
    const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    for (int r = 0; r < lines.size(); ++r) {
        const QStringList cells = lines[r].split(QLatin1Char('\t'));
        for (int c = 0; c < cells.size(); ++c) {
            const QModelIndex target = model_->index(start.row() + r, start.column() + c);
            // Cells past the last row or column are dropped, so a paste never adds rows or
            // columns; each cell written unmarks its row.
            if (target.isValid()) {
                model_->setData(target, cells[c], Qt::EditRole);
            }
        }
    }
}
