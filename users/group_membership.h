#pragma once

#include "users/job_host.h"
#include "users/user_job_context.h"

#include <QString>
#include <QStringList>
#include <optional>

class DirectoryObject;

// The group names of a membership cell. Restores from the same domain split
// at ",,"; restores from another domain split at ",," and skip the character
// after it (an export writes ",, "), and the text after the last separator
// is not a name there. Remainders are cut at 255 characters.
QStringList CollectGroupNames(const QString& cell, JobMode mode);

// The distinguished name of the group named `name` in the group grid,
// rewritten into `domainDn` when restoring from another domain. Raises when
// the loaded group sheet has no such group.
QString FindGroupDn(JobHost& host, const QString& name, JobMode mode, const QString& domainDn);

// Adds the row's account to each named group, in the reverse of the cell's
// order, one "GROUP: " line per non-empty name. `account` is the object the
// row's account step left behind, possibly none.
void AddUserToGroups(const UserJobContext& job, const QStringList& groupNames,
                     const DirectoryObject* account, JobMode mode, const QString& domainDn);
