#pragma once

#include "app/directory_sign_in.h"
#include "app/export_dialog.h"
#include "app/undo_plan_dialog.h"
#include "app/workbook_import.h"
#include "config/profile_file.h"
#include "users/job_host.h"

#include <QIcon>
#include <QMainWindow>
#include <functional>
#include <optional>
#include <vector>

struct ImportedWorkbook;
struct OuRecord;
struct UndoPlan;
class ColumnPanel;
class LogWindow;
class OptionPanel;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class RunControl;
class SheetGrid;

// The main window: the option panel across the top, the Users and Groups
// tabs with their grids below, the log window beside it. It keeps the domain
// name and UPN suffix in the settings file between starts.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(const QString& settingsPath, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Shows the sheets in the grids and counts their objects.
    void showUserSheet(class SheetModel sheet);
    void showGroupSheet(class SheetModel sheet);
    // The domain detection button.
    void detectDomain();

    // The load button and Enter in the domain field: asks for a workbook and loads it.
    void loadWorkbook();
    // Loads a workbook as a drop does: no tab switch afterwards.
    void loadDroppedWorkbook(const QString& path);
    // The grids' context menus: exports the domain's users or groups into a
    // workbook, asking where from and where to, and offers to load it.
    void startExport(bool users);
    // "Создать шаблон книги…": an empty workbook of every column of the
    // grid's sheet, with what each mode needs, written where the user says.
    void saveTemplate(bool users);
    // The check button: the current tab's sheet checked against the domain,
    // nothing changed; problem rows marked, the plan in the log window.
    void startCheck();
    // "Отменить запуск…": the last runs from their journals; for the one
    // chosen, the undo's plan is worked out on the worker and shown, and
    // the run is taken back only when the user confirms it.
    void startUndo();
    bool isImportBusy() const;
    // Whether a load or a run is busy; while one is, no other starts.
    bool isWorkBusy() const;

    // Fills the start OU list once a program run (the first time its box
    // gets the focus, or before the tree is built); `then` runs when the
    // fetch has ended, or at once when there is nothing to fetch.
    void loadOuList(std::function<void()> then = {});
    bool isOuListLoading() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildUsersTab();
    QWidget* buildGroupsTab();
    QWidget* countBar(const char* labelName, const char* countName, QLabel*& count);
    void wireRuns();
    void wireFailedRows();
    void onTabChanged(int index);
    void onBusyChanged(bool busy);
    void saveSettings();
    void startImport(const QString& path, bool fromDrop, const QString& password = {});
    void onImportFinished(const ImportedWorkbook& workbook);
    void applyUserBranch(const ImportedWorkbook& workbook);
    void applyGroupBranch(const ImportedWorkbook& workbook);
    void applyPanelPass();
    void fitUserColumnWidths(const std::vector<int>& textWidths);
    void switchToLoadedTab(const ImportedWorkbook& workbook);
    void showMessage(const QString& text);
    void updateStartControls();
    bool refuseWhileBusy();
    void finishOuList();
    void onTreeButtonClicked();
    void setTreeOpen(bool open);
    void onTreeNodePicked(const QString& relativeName);
    QString askForWorkbook();
    std::optional<ExportChoice> askForExport(bool users);
    QString askForTemplatePath(bool users);
    std::optional<QString> askForWorkbookPassword(const QString& path, bool wrongBefore);
    void onExportEnded(const QString& path, const QString& summary, bool written);
    void onCheckEnded(Grid grid, const struct RunCheckResult& result);
    QString askForUndo();
    UndoPlanDialog::Decision askToConfirmUndo(const UndoPlan& plan);
    void onUndoPlanned(const UndoPlan& plan);
    QWidget* buildTabCorner();
    QString gridColumnState() const;

    ProfileFile settings_;
    DirectorySignIn signIn_;
    OptionPanel* options_;
    QTabWidget* tabs_;
    SheetGrid* userGrid_;
    SheetGrid* groupGrid_;
    ColumnPanel* columns_;
    QLabel* userCount_;
    QLabel* groupCount_;
    QMenu* userMenu_ = nullptr;
    QMenu* groupMenu_ = nullptr;
    QAction* userRunItem_ = nullptr;
    QAction* groupRunItem_ = nullptr;
    // "Выделить строки с ошибками": the last run's rows that did not do their work.
    QAction* userFailedItem_ = nullptr;
    QAction* groupFailedItem_ = nullptr;
    QPushButton* checkButton_ = nullptr;
    QPushButton* undoButton_ = nullptr;
    QAction* exportUsersItem_ = nullptr;
    QAction* exportGroupsItem_ = nullptr;
    QAction* userTemplateItem_ = nullptr;
    QAction* groupTemplateItem_ = nullptr;
    LogWindow* logWindow_ = nullptr;
    RunControl* runControl_ = nullptr;
    WorkbookImport* import_ = nullptr;
    bool importFromDrop_ = false;
    bool closeWhenRunEnds_ = false;
    class DomainTreeFrame* treeFrame_ = nullptr;
    QIcon treeGlyph_;
    bool ouListLoaded_ = false;
    bool ouListAvailable_ = false;
    bool domainTreeBuilt_ = false;
    std::vector<struct OuRecord> ouRecords_;
    std::vector<std::function<void()>> afterOuList_;
    class QThread* ouWorker_ = nullptr;
};
