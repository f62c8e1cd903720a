/*
 * Dry-runs the group job. It collects the non-empty names under the group sheet's name header
 * (none if there is no such header) and primes a DryRun with them. While DryRunScope lives, it
 * runs GroupJob through a CheckHost and returns FinishCheck's verdict from the dry run and the
 * collected messages.
 */
#include "groups/group_check.h"

#include "groups/group_job.h"
#include "sheet/column_tables.h"

namespace {

QStringList groupNamesOf(JobHost& host) {
    const qsizetype column = host.rowCells(Grid::Groups, 0).indexOf(GroupHeader::Name);
    QStringList names;
    for (int row = 1; column >= 0 && row < host.rowCount(Grid::Groups); ++row) {
        const QString name = host.rowCells(Grid::Groups, row).value(column);
        if (!name.isEmpty()) {
            names << name;
        }
    }
    return names;
}

} // namespace

RunCheckResult CheckGroupRun(JobHost& host, RunState& state, DirectoryService& directory) {
    DryRun dryRun;
    CheckHost checkHost(host);
    PrepareDryRun(dryRun, directory, host.domainName(), groupNamesOf(host));
    const DryRunScope scope(directory, dryRun);
    GroupJob({checkHost, state, directory}).run();
    return FinishCheck(dryRun, checkHost.messages);
}
