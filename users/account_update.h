#pragma once

#include "users/user_job_context.h"

#include <QString>

class SheetRow;

// The row body of the update: binds the account at the row's distinguished
// name, puts or clears its ticked attributes, stores them (also when none is
// ticked) and, when asked, gives it a password and enables it.
QString UpdateAccountRow(const UserJobContext& job, const SheetRow& row);
