#pragma once

#include "users/forwarding_host.h"

#include <vector>

// A row's view of the front end while it runs beside other rows: it reads
// the front end as it is, and keeps what the row reports (log lines and
// messages, in their order) until the row's turn comes to report it.
class RecordingHost : public ForwardingHost {
public:
    struct Report {
        enum class Kind { LogLine, Message } kind;
        QString text;
    };

    explicit RecordingHost(JobHost& host) : ForwardingHost(host) {}

    // Hands what the row reported to the front end, in the order reported.
    void replay(JobHost& host) const;
    const std::vector<Report>& reports() const { return reports_; }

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
    std::vector<Report> reports_;
};
