#pragma once

#include "users/user_job_context.h"

#include <QString>
#include <memory>

class SheetRow;

// What one mode does with one row, in the frame's three places: before the
// account step (the OU path of a restore), the account step itself, and
// after the row's "USER: " line (the memberships of a restore). A new body
// serves each row, so nothing of one row can reach the next.
class UserRowBody {
public:
    virtual ~UserRowBody() = default;

    // A failure here is not the row's: the frame reports it as unexpected.
    virtual void prepare(const SheetRow&) {}
    // Returns the row's status marker; raises when the row fails.
    virtual QString accountStep(const SheetRow& row) = 0;
    // A failure here, outside the per-group handling, is unexpected too.
    virtual void afterUserLine(const SheetRow&) {}
};

std::unique_ptr<UserRowBody> MakeUserRowBody(JobMode mode, const UserJobContext& job);
