#pragma once

#include "users/job_host.h"

#include <vector>

// A row's view of the front end while it runs beside other rows: it reads
// the front end as it is, and keeps what the row reports (log lines and
// messages, in their order) until the row's turn comes to report it.
class RecordingHost : public JobHost {
public:
    struct Report {
        enum class Kind { LogLine, Message } kind;
        QString text;
    };

    explicit RecordingHost(JobHost& host) : host_(host) {}

    // Hands what the row reported to the front end, in the order reported.
    void replay(JobHost& host) const;
    const std::vector<Report>& reports() const { return reports_; }

    int jobMode() override { return host_.jobMode(); }
    QString domainName() override { return host_.domainName(); }
    QString startOu() override { return host_.startOu(); }
    QString upnSuffix() override { return host_.upnSuffix(); }
    QString defaultPassword() override { return host_.defaultPassword(); }
    bool generatePasswords() override { return host_.generatePasswords(); }
    int passwordLength() override { return host_.passwordLength(); }
    bool passwordSymbols() override { return host_.passwordSymbols(); }
    bool setPasswordOnUpdate() override { return host_.setPasswordOnUpdate(); }
    bool addToGroups() override { return host_.addToGroups(); }
    bool isColumnBoxTicked(const QString& box) override { return host_.isColumnBoxTicked(box); }
    int rowCount(Grid grid) override { return host_.rowCount(grid); }
    QStringList rowCells(Grid grid, int row) override { return host_.rowCells(grid, row); }
    bool isRowSelected(Grid grid, int row) override { return host_.isRowSelected(grid, row); }
    int selectedRowCount(Grid grid) override { return host_.selectedRowCount(grid); }
    std::optional<int> findLastWholeCell(Grid grid, const QString& text) override {
        return host_.findLastWholeCell(grid, text);
    }

    void appendLog(const QString& line) override {
        reports_.push_back({Report::Kind::LogLine, line});
    }
    void showMessage(const QString& text) override {
        reports_.push_back({Report::Kind::Message, text});
    }
    // What belongs to the run as a whole never comes from a row.
    void focusDefaultPassword() override {}
    void setBusyIndicatorVisible(bool) override {}
    void setStopEnabled(bool) override {}
    void reportProgress(int, int) override {}
    void adoptPasswordMinimum(int) override {}

private:
    JobHost& host_;
    std::vector<Report> reports_;
};
