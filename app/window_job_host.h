#pragma once

#include "users/job_host.h"

#include <QObject>
#include <type_traits>

class ColumnPanel;
class OptionPanel;
class QWidget;
class SheetGrid;

// The job host of the main window. A worker's calls run on the window's
// thread, one blocking queued call each, so the workers never touch a widget;
// the window's thread never waits for a worker.
class WindowJobHost : public JobHost {
public:
    struct Parts {
        QWidget* window;
        OptionPanel* options;
        ColumnPanel* columns;
        SheetGrid* userGrid;
        SheetGrid* groupGrid;
    };

    explicit WindowJobHost(Parts parts) : parts_(parts) {}

    int jobMode() override;
    QString domainName() override;
    QString startOu() override;
    QString upnSuffix() override;
    QString defaultPassword() override;
    bool generatePasswords() override;
    bool mustChangePassword() override;
    int passwordLength() override;
    bool passwordSymbols() override;
    bool setPasswordOnUpdate() override;
    bool addToGroups() override;
    bool isColumnBoxTicked(const QString& box) override;
    int rowCount(Grid grid) override;
    QStringList rowCells(Grid grid, int row) override;
    bool isRowSelected(Grid grid, int row) override;
    int selectedRowCount(Grid grid) override;
    std::optional<int> findLastWholeCell(Grid grid, const QString& text) override;
    void appendLog(const QString& line) override;
    void showMessage(const QString& text) override;
    void focusDefaultPassword() override;
    void setBusyIndicatorVisible(bool visible) override;
    void setStopEnabled(bool enabled) override;
    void reportProgress(int done, int total) override;
    void adoptPasswordMinimum(int length) override;

private:
    template <typename Call> auto onWindowThread(Call call) -> decltype(call());
    SheetGrid* grid(Grid which) const;

    Parts parts_;
};
