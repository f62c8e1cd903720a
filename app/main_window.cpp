/*
 * Assembles the main window: the option panel above two tabs. The users tab holds the column panel
 * and a grid, the groups tab a grid, and each grid has a context menu. A RunControl does the runs
 * and a WorkbookImport the loads. When either changes state, updateStartControls recomputes the
 * start controls from both, so neither can enable what the other still needs. Settings are read
 * from the profile on the first show and written back on close. Closing during a run is put off
 * until the run stops after its current row.
 */
#include "app/main_window.h"

#include "app/column_panel.h"
#include "app/domain_detection.h"
#include "app/domain_tree_frame.h"
#include "app/log_window.h"
#include "app/mode_texts.h"
#include "app/option_panel.h"
#include "app/run_control.h"
#include "app/sheet_grid.h"
#include "app/workbook_import.h"
#include "config/domain_name.h"
#include "directory/ou_list.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {
const QString Caption = QStringLiteral("Kestrane (v.1.2.1)");
}

// signIn_ keeps a reference to settings_, so settings_ must be constructed first.
MainWindow::MainWindow(const QString& settingsPath, QWidget* parent)
    : QMainWindow(parent), settings_(settingsPath), signIn_(settings_) {
    setObjectName(QStringLiteral("Form1"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    options_ = new OptionPanel(central);
    tabs_ = new QTabWidget(central);
    tabs_->setObjectName(QStringLiteral("PageControl1"));
    userGrid_ = new SheetGrid(120);
    userGrid_->setObjectName(QStringLiteral("AdvStringGrid1"));
    groupGrid_ = new SheetGrid(160);
    groupGrid_->setObjectName(QStringLiteral("AdvStringGrid2"));
    // The column panel gets the user grid, whose columns its boxes hide and show.
    columns_ = new ColumnPanel(userGrid_);
    tabs_->addTab(buildUsersTab(), QStringLiteral("Пользователи"));
    tabs_->addTab(buildGroupsTab(), QStringLiteral("Группы"));
    tabs_->setCornerWidget(buildTabCorner(), Qt::TopRightCorner);
    layout->addWidget(options_);
    layout->addWidget(tabs_, 1);
    // The window never gets so small that a control is cut off: the option
    // panel keeps its width, the tabs room for a few rows of a grid.
    tabs_->setMinimumHeight(220);
    setCentralWidget(central);
    resize(956, 603);
    setWindowTitle(Caption);
    // Centred on the primary screen first, so the window is still centred when no geometry was
    // saved.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    // Where the user left it, as large as it was (maximised included).
    const QByteArray geometry = QByteArray::fromBase64(
        settings_.value(QStringLiteral("window"), QStringLiteral("geometry")).toLatin1());
    // The geometry is stored as base64 text; an empty value means nothing was saved.
    if (!geometry.isEmpty()) {
        restoreGeometry(geometry);
    }

    logWindow_ = new LogWindow(this);
    // RunControl receives the window, both panels, both grids, the log window and the sign-in that
    // all runs share.
    runControl_ = new RunControl({this, options_, columns_, userGrid_, groupGrid_}, logWindow_,
                                 &signIn_, this);
    import_ = new WorkbookImport(this);
    // Lets RunControl ask whether a workbook load is under way.
    runControl_->setOtherWorkBusy([this] { return import_->isBusy(); });
    wireRuns();
    // The option panel gets the group column's box, both run menu items and three callbacks. The
    // callbacks report the current tab and both grids' row counts at the moment they are called.
    options_->setLinks({columns_->box(QStringLiteral("CBGroup")), userRunItem_, groupRunItem_,
                        [this] { return tabs_->currentIndex() == 0; },
                        [this] { return userGrid_->gridRowCount(); },
                        [this] { return groupGrid_->gridRowCount(); }});
    connect(tabs_, &QTabWidget::currentChanged, this, &MainWindow::onTabChanged);
    connect(options_->detectButton, &QToolButton::clicked, this, &MainWindow::detectDomain);
    connect(options_->logButton, &QPushButton::clicked, this,
            [this] { logWindow_->showOver(this); });
    // The column panel's busy signal shows and hides the option panel's indicator directly.
    connect(columns_, &ColumnPanel::busyChanged, options_->busyIndicator, &QWidget::setVisible);
    connect(import_, &WorkbookImport::finished, this, &MainWindow::onImportFinished);
    connect(import_, &WorkbookImport::rowsRead, this, [this](qulonglong rows) {
        if (import_->isBusy()) { // a report that crossed the end of its load is stale
            options_->progressLabel->setText(QStringLiteral("Прочитано строк: %1").arg(rows));
        }
    });
    connect(options_->loadButton, &QPushButton::clicked, this, &MainWindow::loadWorkbook);
    connect(options_->domainEdit, &QLineEdit::returnPressed, this, &MainWindow::loadWorkbook);
    setAcceptDrops(true);
    // The tree frame is a child of the central widget but belongs to no layout, so it lies over
    // the option panel.
    treeFrame_ = new DomainTreeFrame(centralWidget());
    treeGlyph_ = options_->treeButton->icon();
    connect(options_->treeButton, &QToolButton::clicked, this, &MainWindow::onTreeButtonClicked);
    connect(treeFrame_, &DomainTreeFrame::closeRequested, this, [this] { setTreeOpen(false); });
    connect(treeFrame_, &DomainTreeFrame::nodePicked, this, &MainWindow::onTreeNodePicked);
    // Focus entering the start OU box loads the OU list. The wheel over the column panel is
    // handled in eventFilter.
    options_->startOuBox->installEventFilter(this);
    columns_->viewport()->installEventFilter(this);
}

MainWindow::~MainWindow() {
    // A run still busy (the program is being ended, not closed) still calls
    // into this window: let it end its row while the window answers.
    if (runControl_->isBusy()) {
        runControl_->requestStop();
        // A 50 ms cap per pass lets the run's calls into the window be served until it reports
        // that it is idle.
        while (runControl_->isBusy()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
    }
    if (ouWorker_ != nullptr) {
        ouWorker_->wait(); // a fetch in flight ends within the directory's time-out
        // Deleted only after wait, so the thread object is not destroyed while it runs.
        delete ouWorker_;
    }
}

QWidget* MainWindow::countBar(const char* labelName, const char* countName, QLabel*& count) {
    auto* bar = new QWidget;
    bar->setFixedHeight(44);
    auto* layout = new QHBoxLayout(bar);
    auto* label = new QLabel(QStringLiteral("Загружено объектов:"), bar);
    label->setObjectName(QString::fromLatin1(labelName));
    // The count label is handed back through count, so the caller keeps it for later totals.
    count = new QLabel(QStringLiteral("0"), bar);
    count->setObjectName(QString::fromLatin1(countName));
    QFont bold = count->font();
    bold.setBold(true);
    count->setFont(bold);
    layout->addWidget(label);
    layout->addWidget(count);
    layout->addStretch();
    return bar;
}

QWidget* MainWindow::buildUsersTab() {
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("TabSheet1"));
    auto* right = new QWidget(tab);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(userGrid_, 1);
    rightLayout->addWidget(countBar("Label5", "Label4", userCount_));
    auto* layout = new QHBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    // The column panel sits left of the grid; the grid and its count bar share the remaining
    // width.
    layout->addWidget(columns_);
    layout->addWidget(right, 1);
    return tab;
}

QWidget* MainWindow::buildGroupsTab() {
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("TabSheet2"));
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(groupGrid_, 1);
    layout->addWidget(countBar("Label7", "Label6", groupCount_));
    return tab;
}

void MainWindow::wireFailedRows() {
    // After a run, its rows that did not do their work can be selected and,
    // once mended, run again with the run on the selection. A sheet that
    // changes makes the numbers stale.
    for (const bool users : {true, false}) {
        QMenu* menu = users ? userMenu_ : groupMenu_;
        SheetGrid* grid = users ? userGrid_ : groupGrid_;
        QAction* item = menu->addAction(QStringLiteral("Выделить строки с ошибками"));
        item->setObjectName(users ? QStringLiteral("SelectFailedUsers")
                                  : QStringLiteral("SelectFailedGroups"));
        // Stays disabled until a run reports rows that were not done.
        item->setEnabled(false);
        (users ? userFailedItem_ : groupFailedItem_) = item;
        // The row numbers travel in the action's data, which the rowsNotDone handler below sets.
        connect(item, &QAction::triggered, this,
                [item, grid] { grid->selectGridRows(item->data().value<QList<int>>()); });
        // Connected with the item as context, so these connections end when the item is destroyed.
        const auto stale = [item] { item->setEnabled(false); };
        QAbstractItemModel* model = grid->sheetModel();
        connect(model, &QAbstractItemModel::modelReset, item, stale);
        connect(model, &QAbstractItemModel::layoutChanged, item, stale);
        connect(model, &QAbstractItemModel::rowsRemoved, item, stale);
    }
    connect(runControl_, &RunControl::rowsNotDone, this, [this](Grid grid, const QList<int>& rows) {
        QAction* item = grid == Grid::Users ? userFailedItem_ : groupFailedItem_;
        item->setData(QVariant::fromValue(rows));
        // An empty list leaves the item disabled.
        item->setEnabled(!rows.isEmpty());
    });
}

void MainWindow::wireRuns() {
    // Each menu's order follows the order of addAction: run item, failed rows, separator, export,
    // template.
    userMenu_ = new QMenu(userGrid_);
    userMenu_->setObjectName(QStringLiteral("AdvPopupMenu1"));
    userRunItem_ = userMenu_->addAction(ModeText::LoadFirst);
    userRunItem_->setObjectName(QStringLiteral("N1"));
    groupMenu_ = new QMenu(groupGrid_);
    groupMenu_->setObjectName(QStringLiteral("AdvPopupMenu2"));
    groupRunItem_ = groupMenu_->addAction(ModeText::LoadFirst);
    groupRunItem_->setObjectName(QStringLiteral("MenuItem1"));
    // Called once both menus exist, since it adds its items to them.
    wireFailedRows();
    userMenu_->addSeparator();
    exportUsersItem_ = userMenu_->addAction(QStringLiteral("Выгрузить пользователей из домена…"));
    exportUsersItem_->setObjectName(QStringLiteral("ExportUsers"));
    groupMenu_->addSeparator();
    exportGroupsItem_ = groupMenu_->addAction(QStringLiteral("Выгрузить группы из домена…"));
    exportGroupsItem_->setObjectName(QStringLiteral("ExportGroups"));
    userTemplateItem_ = userMenu_->addAction(QStringLiteral("Создать шаблон книги…"));
    userTemplateItem_->setObjectName(QStringLiteral("UserTemplate"));
    groupTemplateItem_ = groupMenu_->addAction(QStringLiteral("Создать шаблон книги…"));
    groupTemplateItem_->setObjectName(QStringLiteral("GroupTemplate"));
    connect(userTemplateItem_, &QAction::triggered, this, [this] { saveTemplate(true); });
    connect(groupTemplateItem_, &QAction::triggered, this, [this] { saveTemplate(false); });
    connect(exportUsersItem_, &QAction::triggered, this, [this] { startExport(true); });
    connect(exportGroupsItem_, &QAction::triggered, this, [this] { startExport(false); });
    connect(runControl_, &RunControl::exportEnded, this, &MainWindow::onExportEnded);
    // checkButton_ and undoButton_ must already exist when this connect is made.
    connect(checkButton_, &QPushButton::clicked, this, &MainWindow::startCheck);
    connect(undoButton_, &QPushButton::clicked, this, &MainWindow::startUndo);
    connect(runControl_, &RunControl::undoPlanned, this, &MainWindow::onUndoPlanned);
    connect(runControl_, &RunControl::undoEnded, this, &MainWindow::showMessage);
    connect(runControl_, &RunControl::checkEnded, this, &MainWindow::onCheckEnded);
    connect(userGrid_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { userMenu_->popup(userGrid_->viewport()->mapToGlobal(at)); });
    connect(groupGrid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        groupMenu_->popup(groupGrid_->viewport()->mapToGlobal(at));
    });
    connect(options_->userStartButton, &QPushButton::clicked, this,
            [this] { runControl_->startUserRun(true); });
    connect(options_->groupStartButton, &QPushButton::clicked, this,
            [this] { runControl_->startGroupRun(true); });
    connect(userRunItem_, &QAction::triggered, this, [this] { runControl_->startUserRun(false); });
    connect(groupRunItem_, &QAction::triggered, this,
            [this] { runControl_->startGroupRun(false); });
    connect(options_->stopButton, &QPushButton::clicked, runControl_, &RunControl::stop);
    connect(runControl_, &RunControl::busyChanged, this, &MainWindow::onBusyChanged);
}

bool MainWindow::isWorkBusy() const {
    return runControl_->isBusy() || import_->isBusy();
}

void MainWindow::updateStartControls() {
    // Derived from what is busy, so the end of a load or a run gives back
    // exactly what it took and nothing that the other still needs.
    const bool idle = !isWorkBusy();
    options_->loadButton->setEnabled(idle);
    options_->userStartButton->setEnabled(idle);
    options_->groupStartButton->setEnabled(idle);
    userRunItem_->setEnabled(idle);
    groupRunItem_->setEnabled(idle);
    exportUsersItem_->setEnabled(idle);
    exportGroupsItem_->setEnabled(idle);
    checkButton_->setEnabled(idle);
    undoButton_->setEnabled(idle);
    // Drops are turned off as well while anything is busy.
    setAcceptDrops(idle);
}

bool MainWindow::refuseWhileBusy() {
    if (!isWorkBusy()) {
        return false;
    }
    // Enter in the domain field and a drop under way cannot be disabled.
    showMessage(QStringLiteral("Загрузка книги или обработка ещё идёт. Дождитесь её окончания."));
    return true;
}

void MainWindow::onBusyChanged(bool busy) {
    updateStartControls();
    if (!busy) {
        options_->progressLabel->clear();
        // A close asked for during the run is carried out now. closeEvent then finds no run and
        // saves.
        if (closeWhenRunEnds_) {
            close();
        }
    }
}

void MainWindow::showUserSheet(SheetModel sheet) {
    userGrid_->sheetModel()->setSheet(std::move(sheet));
    // The shown total is one less than the grid's rows: 11 grid rows show 10.
    userCount_->setText(QString::number(userGrid_->gridRowCount() - 1));
}

void MainWindow::showGroupSheet(SheetModel sheet) {
    groupGrid_->sheetModel()->setSheet(std::move(sheet));
    groupCount_->setText(QString::number(groupGrid_->gridRowCount() - 1));
}

void MainWindow::onTabChanged(int index) {
    // Only the start button of the shown tab is visible.
    options_->userStartButton->setVisible(index == 0);
    options_->groupStartButton->setVisible(index == 1);
    if (index == 0) {
        // Coming back to the users tab applies the mode panel again.
        options_->applyModePanel();
    }
}

void MainWindow::detectDomain() {
    // The domain is the text before the first backslash of the logged-on name, so a bare login
    // gives an empty domain.
    const QString domain = DomainOfUserName(LoggedOnUserName());
    options_->domainEdit->setText(domain);
    options_->upnEdit->setText(UpnSuffixFor(domain));
    // Focus moves to the load button, ready for the next step.
    options_->loadButton->setFocus();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Spontaneous shows come from the window system, for example restoring from minimised. Only
    // the program's own show resets the tab and reloads the saved domain and suffix.
    if (event->spontaneous()) {
        return;
    }
    tabs_->setCurrentIndex(0);
    options_->domainEdit->setText(
        settings_.value(QStringLiteral("domain"), QStringLiteral("current domain name")));
    options_->upnEdit->setText(
        settings_.value(QStringLiteral("UPN suffix"), QStringLiteral("current UPN suffix")));
    setWindowTitle(Caption);
    options_->applyModePanel();
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        // The title is set again each time the window becomes active.
        setWindowTitle(Caption);
    }
    QMainWindow::changeEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (runControl_->isBusy()) {
        // The run ends after its current row; the window closes then.
        closeWhenRunEnds_ = true;
        runControl_->requestStop();
        event->ignore();
        return;
    }
    // Saved only when the close is really accepted, and before the log window closes.
    saveSettings();
    logWindow_->close();
    event->accept();
}

void MainWindow::saveSettings() {
    // Each write may throw ProfileWriteError; the first failure skips the keys after it.
    try {
        settings_.setValue(QStringLiteral("domain"), QStringLiteral("current domain name"),
                           options_->domainEdit->text());
        settings_.setValue(QStringLiteral("UPN suffix"), QStringLiteral("current UPN suffix"),
                           options_->upnEdit->text());
        settings_.setValue(QStringLiteral("GRID"), QStringLiteral("SETTINGS"), gridColumnState());
        settings_.setValue(QStringLiteral("window"), QStringLiteral("geometry"),
                           QString::fromLatin1(saveGeometry().toBase64()));
    } catch (const ProfileWriteError& error) {
        // The window closes all the same: an unwritable file must not keep
        // the user from leaving.
        QMessageBox::critical(this, QStringLiteral("Kestrane"), QString::fromUtf8(error.what()));
    }
}

// Encodes the user grid's columns as count#widths#order#visibility, each list joined with commas.
// Widths and visibility go by logical column; order gives the logical column at each visual
// position. For example, 3#120,80,200#0,2,1#1,1,0 shows column 2 hidden and moved to the middle.
QString MainWindow::gridColumnState() const {
    const int columns = userGrid_->sheetModel()->columnCount();
    QStringList widths;
    QStringList order;
    QStringList visible;
    for (int column = 0; column < columns; ++column) {
        widths << QString::number(userGrid_->columnWidth(column));
        order << QString::number(userGrid_->horizontalHeader()->logicalIndex(column));
        visible << (userGrid_->isColumnHidden(column) ? QStringLiteral("0") : QStringLiteral("1"));
    }
    return QStringLiteral("%1#%2#%3#%4")
        .arg(columns)
        .arg(widths.join(QLatin1Char(',')), order.join(QLatin1Char(',')),
             visible.join(QLatin1Char(',')));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // The focus event is not consumed, so the box still takes focus as usual.
    if (watched == options_->startOuBox && event->type() == QEvent::FocusIn) {
        loadOuList();
    }
    // The wheel over the column panel scrolls it by one line, and only while
    // the Users tab is shown.
    if (watched == columns_->viewport() && event->type() == QEvent::Wheel) {
        if (tabs_->currentIndex() == 0) {
            columns_->scrollOneLine(static_cast<QWheelEvent*>(event)->angleDelta().y() < 0);
        }
        // The wheel event is consumed in both cases, so the scroll area's own wheel scrolling
        // never runs. On other tabs the wheel does nothing.
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}
