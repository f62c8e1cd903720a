#pragma once

#include "users/job_host.h"
#include "users/restore_placement.h"
#include "users/run_state.h"

#include <QString>
#include <optional>

class DirectoryService;
class SheetRow;

// What a group run works with.
struct GroupJobContext {
    JobHost& host;
    RunState& state;
    DirectoryService& directory;
};

// The group worker: creates one group per row of the group grid that belongs
// to the run, in the start OU or Users container, or in the OU structure of
// its exported name; logs one block per row and ends with a summary. The
// update mode has no group branch. Its last act sets the run's done flag.
class GroupJob {
public:
    explicit GroupJob(GroupJobContext job) : job_(job) {}

    void run();

private:
    void runBranch(JobMode mode);
    void processRow(JobMode mode, int row);
    QString groupStep(const SheetRow& row, const QString& name,
                      const std::optional<RestorePlacement>& restored);
    QString containerPath(const std::optional<RestorePlacement>& restored) const;
    QString summary(JobMode mode) const;
    void log(const QString& line);

    GroupJobContext job_;
};
