#pragma once

#include "users/user_row_body.h"

// The row body of both restores: the OU path of the row's distinguished name
// (rewritten into the current domain when restoring from another), the
// account created in its innermost OU under its display name, and its
// memberships. `mode` is RestoreSameDomain or RestoreOtherDomain.
std::unique_ptr<UserRowBody> MakeRestoreRowBody(JobMode mode, const UserJobContext& job);
