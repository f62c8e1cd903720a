#pragma once

#include "sheet/sheet_model.h"
#include "users/job_host.h"

#include <QSet>
#include <functional>

// The option panel's state as plain values.
struct JobOptions {
    int mode = static_cast<int>(JobMode::CreateAccounts);
    QString domainName;
    QString startOu;
    QString upnSuffix;
    QString defaultPassword; // none built in: --password or --password-file
    bool generatePasswords = false;
    bool mustChangePassword = false;
    int passwordLength = 6;
    bool passwordSymbols = false;
    bool setPasswordOnUpdate = false;
    bool addToGroups = false;
    QSet<QString> tickedBoxes;
};

// A job host over plain values, for the command line and the tests: it
// answers from its options and sheets and hands log lines and messages to
// the sinks it is given.
class PlainJobHost : public JobHost {
public:
    JobOptions options;
    SheetModel userSheet;
    SheetModel groupSheet;
    std::function<void(const QString&)> logSink = [](const QString&) {};
    std::function<void(const QString&)> messageSink = [](const QString&) {};

    int jobMode() override { return options.mode; }
    QString domainName() override { return options.domainName; }
    QString startOu() override { return options.startOu; }
    QString upnSuffix() override { return options.upnSuffix; }
    QString defaultPassword() override { return options.defaultPassword; }
    bool generatePasswords() override { return options.generatePasswords; }
    bool mustChangePassword() override { return options.mustChangePassword; }
    int passwordLength() override { return options.passwordLength; }
    bool passwordSymbols() override { return options.passwordSymbols; }
    bool setPasswordOnUpdate() override { return options.setPasswordOnUpdate; }
    bool addToGroups() override { return options.addToGroups; }
    bool isColumnBoxTicked(const QString& box) override {
        return options.tickedBoxes.contains(box);
    }

    int rowCount(Grid grid) override { return sheet(grid).rowCount(); }
    QStringList rowCells(Grid grid, int row) override { return sheet(grid).rowCells(row); }
    bool isRowSelected(Grid grid, int row) override { return sheet(grid).isRowSelected(row); }
    int selectedRowCount(Grid grid) override {
        return static_cast<int>(sheet(grid).selectedRows().size());
    }
    std::optional<int> findLastWholeCell(Grid grid, const QString& text) override {
        return sheet(grid).findLastWholeCell(text);
    }

    void appendLog(const QString& line) override { logSink(line); }
    void showMessage(const QString& text) override { messageSink(text); }
    void focusDefaultPassword() override {}
    void setBusyIndicatorVisible(bool) override {}
    void setStopEnabled(bool) override {}
    void reportProgress(int, int) override {}
    // The command line chooses its default length before the run.
    void adoptPasswordMinimum(int) override {}

private:
    SheetModel& sheet(Grid grid) { return grid == Grid::Users ? userSheet : groupSheet; }
};
