/*
 * Forwards every JobHost call, questions and reports alike, to the wrapped host and returns its
 * answer unchanged; it holds no state besides that reference. A subclass overrides only the calls
 * it answers differently, and the rest keep reaching the front end.
 */
#pragma once

#include "users/job_host.h"

// A host that answers every question with the front end's own answer and
// passes every report on; a subclass takes over what it handles otherwise.
class ForwardingHost : public JobHost {
public:
    // The wrapped host is held by reference, so it must outlive this object.
    explicit ForwardingHost(JobHost& host) : host_(host) {}

    int jobMode() override { return host_.jobMode(); }
    QString domainName() override { return host_.domainName(); }
    QString startOu() override { return host_.startOu(); }
    QString upnSuffix() override { return host_.upnSuffix(); }
    QString defaultPassword() override { return host_.defaultPassword(); }
    bool generatePasswords() override { return host_.generatePasswords(); }
    bool mustChangePassword() override { return host_.mustChangePassword(); }
    int passwordLength() override { return host_.passwordLength(); }
    bool passwordSymbols() override { return host_.passwordSymbols(); }
    bool setPasswordOnUpdate() override { return host_.setPasswordOnUpdate(); }
    bool addToGroups() override { return host_.addToGroups(); }
    bool isColumnBoxTicked(const QString& box) override { return host_.isColumnBoxTicked(box); }
    // Grid reads are never cached: each call asks the wrapped host again, so callers see the grid
    // as it is at that moment.
    int rowCount(Grid grid) override { return host_.rowCount(grid); }
    QStringList rowCells(Grid grid, int row) override { return host_.rowCells(grid, row); }
    bool isRowSelected(Grid grid, int row) override { return host_.isRowSelected(grid, row); }
    int selectedRowCount(Grid grid) override { return host_.selectedRowCount(grid); }
    std::optional<int> findLastWholeCell(Grid grid, const QString& text) override {
        return host_.findLastWholeCell(grid, text);
    }

    // Reports are passed on at once, on the calling thread.
    void appendLog(const QString& line) override { host_.appendLog(line); }
    void showMessage(const QString& text) override { host_.showMessage(text); }
    void focusDefaultPassword() override { host_.focusDefaultPassword(); }
    void setBusyIndicatorVisible(bool visible) override { host_.setBusyIndicatorVisible(visible); }
    void setStopEnabled(bool enabled) override { host_.setStopEnabled(enabled); }
    void reportProgress(int done, int total) override { host_.reportProgress(done, total); }
    void adoptPasswordMinimum(int length) override { host_.adoptPasswordMinimum(length); }

protected:
    // Protected so that an override can still fall back to the front end's answer for a case it
    // does not handle itself.
    JobHost& host_;
};
