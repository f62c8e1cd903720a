// The main window's loading of workbooks into its grids.
#include "app/column_panel.h"
#include "app/main_window.h"
#include "app/mode_texts.h"
#include "app/option_panel.h"
#include "app/run_control.h"
#include "app/sheet_grid.h"
#include "app/workbook_import.h"
#include "sheet/column_tables.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QSignalBlocker>
#include <QTabWidget>

namespace {

constexpr int UserColumnWidth = 120;
constexpr int GroupFirstColumnWidth = 240;
constexpr int WidestFittedColumn = 200;

// The rows below the header; an empty sheet has no header row either.
int objectCount(const SheetGrid* grid) {
    return std::max(0, grid->gridRowCount() - 1);
}

// A user sheet is loaded only from a file named exactly .xls or .xlsx (the
// rule of the window's first versions, which other names of Excel's keep),
// or .csv, .ods or .fods in any letter case.
bool userSheetLoadable(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    return extension == QStringLiteral(".xls") || extension == QStringLiteral(".xlsx") ||
           extension.compare(QStringLiteral(".csv"), Qt::CaseInsensitive) == 0 ||
           extension.compare(QStringLiteral(".ods"), Qt::CaseInsensitive) == 0 ||
           extension.compare(QStringLiteral(".fods"), Qt::CaseInsensitive) == 0;
}

// The width a column gets from its widest text: the default when that is
// wider than 200 pixels, else the text's width (at least the default) plus 5.
int FitColumnWidth(int widestText) {
    const int width = std::max(UserColumnWidth, widestText);
    return width <= WidestFittedColumn ? width + 5 : UserColumnWidth;
}

} // namespace

bool MainWindow::isImportBusy() const {
    return import_->isBusy();
}

QString MainWindow::askForWorkbook() {
    return QFileDialog::getOpenFileName(
        this, QStringLiteral("Загрузить данные из файла Excel"), QString(),
        QStringLiteral("Excel файлы, OpenDocument и CSV (*.xls* *.ods *.fods *.csv *.txt);;Все "
                       "файлы (*)"));
}

void MainWindow::loadWorkbook() {
    // Refused before the dialog, so that no chosen file is thrown away.
    if (refuseWhileBusy()) {
        return;
    }
    const QString path = askForWorkbook();
    if (!path.isEmpty()) {
        startImport(path, false);
    }
}

void MainWindow::loadDroppedWorkbook(const QString& path) {
    startImport(path, true);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls() && event->mimeData()->urls().first().isLocalFile()) {
        event->acceptProposedAction();
    }
}

void MainWindow::dropEvent(QDropEvent* event) {
    // Only the first file of a drop is loaded.
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!urls.isEmpty() && urls.first().isLocalFile()) {
        event->acceptProposedAction();
        loadDroppedWorkbook(urls.first().toLocalFile());
    }
}

void MainWindow::startImport(const QString& path, bool fromDrop, const QString& password) {
    if (refuseWhileBusy()) {
        return;
    }
    importFromDrop_ = fromDrop;
    options_->busyIndicator->show();
    options_->progressLabel->clear();
    import_->start(path, userGrid_->font(), password);
    updateStartControls();
}

void MainWindow::onImportFinished(const ImportedWorkbook& workbook) {
    options_->busyIndicator->hide();
    options_->progressLabel->clear();
    updateStartControls();
    if (workbook.passwordNeeded) {
        // Asked for here, used for this read only, and kept nowhere.
        const std::optional<QString> password =
            askForWorkbookPassword(workbook.path, workbook.passwordGiven);
        if (password && !password->isEmpty()) {
            startImport(workbook.path, importFromDrop_, *password);
            return;
        }
    }
    if (!workbook.error.isEmpty()) {
        showMessage(workbook.error); // after a drop too: a failed load must not look like success
        return;
    }
    const bool users = IsUserSheet(workbook.sheetA1Text);
    const bool groups = IsGroupSheet(workbook.sheetB1Text);
    // Each grid's runs name the workbook its rows came from.
    if (users) {
        runControl_->setWorkbookPath(Grid::Users, workbook.path);
        applyUserBranch(workbook);
    }
    if (groups) {
        runControl_->setWorkbookPath(Grid::Groups, workbook.path);
        applyGroupBranch(workbook);
    }
    if (!users && !groups) {
        showMessage(QStringLiteral("Указанный Excel файл имеет неверный формат!"));
    }
    // Even a sheet taken for neither kind switches tabs when its A1 passes
    // the switch's own test ("Account Name").
    if (!importFromDrop_) {
        switchToLoadedTab(workbook);
    }
    for (const QString& notice : workbook.notices) {
        showMessage(notice);
    }
}

void MainWindow::applyUserBranch(const ImportedWorkbook& workbook) {
    SheetTableModel* model = userGrid_->sheetModel();
    const bool loadable = userSheetLoadable(workbook.path);
    // Another extension keeps the grid's content, which is tidied again.
    SheetModel sheet = loadable ? SheetModel(workbook.rows) : model->sheet();
    sheet.showAllColumns();
    DropEmptyFirstObjectRow(sheet);
    const QStringList headers = sheet.headerRow();
    for (int column = 0; column < headers.size(); ++column) {
        sheet.setColumnHidden(column, !IsKnownUserHeader(headers[column]));
    }
    model->setSheet(std::move(sheet));
    std::vector<int> widths = workbook.textWidths;
    if (!loadable) {
        const QFontMetrics metrics(userGrid_->font());
        widths.assign(model->sheet().columnCount(), 0);
        for (int row = 0; row < model->sheet().rowCount(); ++row) {
            for (int column = 0; column < model->sheet().columnCount(); ++column) {
                widths[column] = std::max(
                    widths[column], metrics.horizontalAdvance(model->sheet().cell(column, row)));
            }
        }
    }
    fitUserColumnWidths(widths);
    applyPanelPass();
    userCount_->setText(QString::number(objectCount(userGrid_)));
    userRunItem_->setText(options_->modeBox->currentIndex() == 3 ? ModeText::UpdateObjects
                                                                 : ModeText::CreateObjects);
}

void MainWindow::fitUserColumnWidths(const std::vector<int>& textWidths) {
    for (int column = 0; column < userGrid_->sheetModel()->columnCount(); ++column) {
        if (!userGrid_->isColumnHidden(column)) {
            userGrid_->setColumnWidth(
                column, FitColumnWidth(column < int(textWidths.size()) ? textWidths[column] : 0));
        }
    }
}

void MainWindow::applyPanelPass() {
    // Every box follows the sheet just loaded: a box left ticked for a
    // column the sheet lacks would fail every row of the next run.
    const SheetModel& sheet = userGrid_->sheetModel()->sheet();
    bool allPresent = true;
    for (const UserColumn* column : SelectableUserColumns()) {
        QCheckBox* box = columns_->box(column->box);
        const bool present = sheet.findColumn(column->header).has_value();
        box->setChecked(present); // shows the column, or takes it out of the run
        box->setEnabled(present);
        allPresent = allPresent && present;
    }
    // The boxes are set already: the master box only shows whether all are.
    const QSignalBlocker quiet(columns_->masterBox());
    columns_->masterBox()->setChecked(allPresent);
}

void MainWindow::applyGroupBranch(const ImportedWorkbook& workbook) {
    SheetModel sheet(workbook.rows);
    DropEmptyFirstObjectRow(sheet);
    groupGrid_->sheetModel()->setSheet(std::move(sheet));
    groupCount_->setText(QString::number(objectCount(groupGrid_)));
    groupRunItem_->setText(options_->modeBox->currentIndex() == 3 ? ModeText::NoGroupUpdate
                                                                  : ModeText::CreateGroups);
}

void MainWindow::switchToLoadedTab(const ImportedWorkbook& workbook) {
    // This test spells "Account Name" with a capital N, unlike the recognition.
    if (workbook.sheetA1Text.contains(QStringLiteral("Учетная запись")) ||
        workbook.sheetA1Text.contains(QStringLiteral("Account Name"))) {
        tabs_->setCurrentIndex(0); // the header row fits its texts by itself
        userGrid_->setColumnWidth(0, UserColumnWidth);
        userGrid_->setFocus();
    }
    if (IsGroupSheet(workbook.sheetB1Text)) {
        tabs_->setCurrentIndex(1);
        groupGrid_->setColumnWidth(0, GroupFirstColumnWidth);
        groupGrid_->setFocus();
    }
}

void MainWindow::showMessage(const QString& text) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Kestrane"), text, QMessageBox::Ok,
                    this);
    box.setProperty("messageText", text);
    box.exec();
}

std::optional<QString> MainWindow::askForWorkbookPassword(const QString& path, bool wrongBefore) {
    const QString name = QFileInfo(path).fileName();
    const QString label =
        wrongBefore ? QStringLiteral("Пароль не подходит. Пароль книги «%1»:").arg(name)
                    : QStringLiteral("Книга «%1» зашифрована паролем. Пароль книги:").arg(name);
    bool given = false;
    const QString password = QInputDialog::getText(this, QStringLiteral("Kestrane"), label,
                                                   QLineEdit::Password, QString(), &given);
    return given ? std::optional<QString>(password) : std::nullopt;
}
