#pragma once

#include "directory/dry_run.h"
#include "users/forwarding_host.h"

#include <QString>
#include <QStringList>
#include <vector>

class DirectoryService;
class RunState;

// What a check run found: the changes the run would make, as lines, and
// what would stop its rows, in the run's order.
struct RunCheckResult {
    QStringList plan;
    int changes = 0;
    std::vector<PlannedProblem> problems;

    // "Строка N, <name>: <reason>", or the reason alone for the run as a whole.
    QStringList problemLines() const;
    // "Проверка: изменений в плане: N, проблем: M".
    QString summary() const;
};

// Runs the user job over the host's sheet as a run would, with the same
// options, rows and code, but with every change answered by a DryRun
// instead of the controller and the password file never touched. Reads go
// to the controller: accounts, containers and groups are looked up there,
// account names in batches.
RunCheckResult CheckUserRun(JobHost& host, RunState& state, DirectoryService& directory);

// What every check run needs: the schema's limits of the values the runs
// write, the account names among `accountNames` and the principal names
// among `principalNames` that the domain already has, and the domain's
// password policy.
void PrepareDryRun(DryRun& dryRun, DirectoryService& directory, const QString& domainName,
                   const QStringList& accountNames, const QStringList& principalNames = {});

// A front end as a check run sees it: it answers as the front end does,
// shows no log line and no message, and keeps the messages.
class CheckHost : public ForwardingHost {
public:
    using ForwardingHost::ForwardingHost;

    void appendLog(const QString&) override {}
    void showMessage(const QString& text) override { messages << text; }
    void focusDefaultPassword() override {}
    void adoptPasswordMinimum(int) override {}

    QStringList messages;
};

// Sends the directory's changes to `dryRun` while it lives.
class DryRunScope {
public:
    DryRunScope(DirectoryService& directory, DryRun& dryRun);
    ~DryRunScope();
    DryRunScope(const DryRunScope&) = delete;
    DryRunScope& operator=(const DryRunScope&) = delete;

private:
    DirectoryService& directory_;
};

// The plan and the problems of a check run that has ended; a message that
// refused the whole run is a problem of its own.
RunCheckResult FinishCheck(const DryRun& dryRun, const QStringList& messages);
