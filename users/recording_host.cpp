/*
 * Replays the row's recorded log lines and messages into another host, in order.
 */
#include "users/recording_host.h"

void RecordingHost::replay(JobHost& host) const {
    for (const Report& report : reports_) {
        if (report.kind == Report::Kind::LogLine) {
            host.appendLog(report.text);
        } else {
            host.showMessage(report.text);
        }
    }
}
