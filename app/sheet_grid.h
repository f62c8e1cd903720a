#pragma once

#include "sheet/sheet_model.h"

#include <QAbstractTableModel>
#include <QTableView>
#include <map>

// A sheet as a table model: the sheet's row 0 gives the header texts, its
// rows 1 and up are the model's rows. Plain data underneath, so 100 000 rows
// cost no item per cell.
class SheetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit SheetTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void setSheet(SheetModel sheet);
    const SheetModel& sheet() const { return sheet_; }
    SheetModel& sheet() { return sheet_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;
    // Sorts the object rows by a column, ignoring letter case; numbers sort as numbers.
    void sort(int column, Qt::SortOrder order) override;

    // Marks rows (1-based data rows) with the problems a check found: a
    // coloured background and the reasons as the cells' tooltip. The marks
    // follow their rows through sorting and deletion; editing a cell of a
    // row, or another sheet, clears them.
    void setRowProblems(std::map<int, QString> problems);
    int markedRowCount() const { return static_cast<int>(problems_.size()); }

private:
    void clearRowMark(int row);

    SheetModel sheet_;
    std::map<int, QString> problems_; // by sheet row, 1 and up
};

// A grid of the main window: fixed header row, rows selectable one by one
// (also apart), a right click selects the row under it, Delete removes the
// current row, copy and paste, sorting by a header click, editing on a
// double click.
class SheetGrid : public QTableView {
    Q_OBJECT
public:
    SheetGrid(int defaultColumnWidth, QWidget* parent = nullptr);

    SheetTableModel* sheetModel() const { return model_; }
    // Rows as the jobs count them: row 0 the headers.
    int gridRowCount() const { return model_->sheet().rowCount(); }
    bool isGridRowSelected(int row) const;
    int selectedGridRowCount() const;
    // Selects these rows (in the jobs' numbering) and nothing else.
    void selectGridRows(const QList<int>& rows);
    // Shows or hides a column of the view and keeps the sheet's record of it.
    void setGridColumnHidden(int column, bool hidden);
    void syncHiddenColumns();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void copySelection();
    void pasteClipboard();

    SheetTableModel* model_;
};
