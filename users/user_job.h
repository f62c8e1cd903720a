#pragma once

#include "users/user_job_context.h"

#include <QString>
#include <QStringList>

class DirectoryService;
class SheetRow;

// The status that ends a failed row's "USER: " line.
QString FailedRowStatus(JobMode mode, const QString& message);

// How a user run ended, for a front end that must tell its caller.
enum class UserRunEnd {
    Completed,        // the rows were visited and the summary shown
    PreCheckFailed,   // a pre-check refused the run; no row was visited
    FailedOutsideRows // something outside the rows (the password file) ended it
};

// The user worker: walks the user grid's rows that belong to the run,
// applies the current mode to each, logs one block per row and ends with a
// summary. Its last act is to set the run's done flag.
class UserJob {
public:
    explicit UserJob(UserJobContext job) : job_(job) {}

    UserRunEnd run();

private:
    UserRunEnd runBranch(JobMode mode);
    bool preChecksPass(JobMode mode);
    // Whether passwords of the chosen length can pass the domain's policy;
    // says why not when they cannot.
    bool generatedPasswordsPass();
    void visitRows(JobMode mode);
    void processRow(JobMode mode, int row);
    // The rows side by side on the directory lanes, each row's report kept
    // until the rows before it have reported: the log, the counters and the
    // messages come out as from one row after another.
    void visitRowsInLanes(JobMode mode);
    // Names the rows from `from` on that a stopped run leaves.
    void noteRowsLeft(int from);
    struct LaneReport;
    LaneReport processRowOnLane(JobMode mode, int row, DirectoryService& lane);
    void reportRow(const LaneReport& report);
    bool lanesServe(JobMode mode);
    // After a row: a lost directory or a password that could not be recorded
    // ends the run there.
    void noteWhatEndsTheRun();
    QString summary(JobMode mode);
    // Whether the run writes generated passwords into the password file.
    bool recordsPasswords(JobMode mode);
    void log(const QString& line);

    UserJobContext job_;
};
