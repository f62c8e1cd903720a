#pragma once

#include "app/directory_sign_in.h"
#include "app/profile_file.h"

#include <QMainWindow>

class ColumnPanel;
class LogWindow;
class OptionPanel;
class QAction;
class QLabel;
class QMenu;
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

    OptionPanel* options() const { return options_; }
    ColumnPanel* columns() const { return columns_; }
    SheetGrid* userGrid() const { return userGrid_; }
    SheetGrid* groupGrid() const { return groupGrid_; }
    QTabWidget* tabs() const { return tabs_; }
    LogWindow* logWindow() const { return logWindow_; }
    RunControl* runControl() const { return runControl_; }
    QAction* userRunItem() const { return userRunItem_; }
    QAction* groupRunItem() const { return groupRunItem_; }

    // Shows the sheets in the grids and counts their objects.
    void showUserSheet(class SheetModel sheet);
    void showGroupSheet(class SheetModel sheet);
    // The domain detection button.
    void detectDomain();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildUsersTab();
    QWidget* buildGroupsTab();
    QWidget* countBar(const char* labelName, const char* countName, QLabel*& count);
    void wireRuns();
    void onTabChanged(int index);
    void onBusyChanged(bool busy);
    void saveSettings();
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
    LogWindow* logWindow_ = nullptr;
    RunControl* runControl_ = nullptr;
    bool closeWhenRunEnds_ = false;
};
