#pragma once

#include "users/user_job_context.h"

#include <QString>

class DirectoryObject;
class SheetRow;

// The row body of account creation: one new, enabled account in the start
// OU or the domain's Users container. Returns the row's status marker;
// raises when the row fails.
QString CreateAccountRow(const UserJobContext& job, const SheetRow& row);

// Stores a freshly created account with its names and ticked attributes,
// gives it its initial password and enables it; returns the row's status.
// An account that an earlier run added at the same name and left without a
// password and disabled (it was cut off, or its password file was full) is
// finished instead of refused. Shared with the restore modes, which name the
// account in the password file by the cell as it stands, where creation
// uses the trimmed name.
QString CompleteNewAccount(const UserJobContext& job, DirectoryObject& user, const SheetRow& row,
                           const QString& account, const QString& passwordFileAccount);
