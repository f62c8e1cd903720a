#pragma once

#include "users/directory_lanes.h"

#include <QSet>
#include <QString>
#include <deque>
#include <functional>
#include <future>

class DirectoryService;

// Rows sent to the directory lanes side by side and reported in the order
// they were sent: a row's report waits until every row sent before it has
// reported. Two rows that share a key (the same account, the same object)
// are never at the directory at once, so the later ends as it would after
// the earlier. A row whose task raised reports that by raising from the
// call that reports it; rows still in flight are waited for, never left
// running past the scheduler.
template <typename Report> class InOrderLanes {
public:
    InOrderLanes(DirectoryLanes& lanes, std::function<void(Report)> report)
        : lanes_(lanes), report_(std::move(report)) {}
    InOrderLanes(const InOrderLanes&) = delete;
    InOrderLanes& operator=(const InOrderLanes&) = delete;
    ~InOrderLanes() {
        for (RowInFlight& row : inFlight_) {
            if (row.report.valid()) {
                row.report.wait();
            }
        }
    }

    // Reports the rows at the front that have finished.
    void reportFinished() {
        while (!inFlight_.empty() && inFlight_.front().report.wait_for(std::chrono::seconds(0)) ==
                                         std::future_status::ready) {
            reportOldest();
        }
    }

    // Sends `task` once a lane is free and no row in flight shares a key.
    void send(QSet<QString> keys, std::function<Report(DirectoryService&)> task) {
        while (int(inFlight_.size()) >= lanes_.count() || conflicts(keys)) {
            reportOldest();
        }
        inFlight_.push_back({std::move(keys), lanes_.run<Report>(std::move(task))});
    }

    // Reports every row in flight.
    void drain() {
        while (!inFlight_.empty()) {
            reportOldest();
        }
    }

private:
    struct RowInFlight {
        QSet<QString> keys;
        std::future<Report> report;
    };

    bool conflicts(const QSet<QString>& keys) const {
        return std::any_of(inFlight_.begin(), inFlight_.end(),
                           [&](const RowInFlight& row) { return row.keys.intersects(keys); });
    }

    void reportOldest() {
        // Taken off first: a task that raised must not be waited for again.
        std::future<Report> oldest = std::move(inFlight_.front().report);
        inFlight_.pop_front();
        report_(oldest.get());
    }

    DirectoryLanes& lanes_;
    std::function<void(Report)> report_;
    std::deque<RowInFlight> inFlight_;
};
