/*
 * Builds the per-row body for a job mode: create and update modes wrap their account-step
 * function, while both restore modes go to MakeRestoreRowBody.
 */
#include "users/user_row_body.h"

#include "users/account_creation.h"
#include "users/account_restore.h"
#include "users/account_update.h"

namespace {

// A mode whose whole row is its account step.
class AccountStepBody : public UserRowBody {
public:
    using Step = QString (*)(const UserJobContext&, const SheetRow&);
    AccountStepBody(Step step, const UserJobContext& job) : step_(step), job_(job) {}
    QString accountStep(const SheetRow& row) override { return step_(job_, row); }

private:
    Step step_;
    // A reference, so the job context must outlive every body made from it.
    const UserJobContext& job_;
};

} // namespace

std::unique_ptr<UserRowBody> MakeUserRowBody(JobMode mode, const UserJobContext& job) {
    switch (mode) {
    case JobMode::CreateAccounts:
        return std::make_unique<AccountStepBody>(CreateAccountRow, job);
    case JobMode::RestoreSameDomain:
    case JobMode::RestoreOtherDomain:
        return MakeRestoreRowBody(mode, job);
    case JobMode::UpdateExisting:
        return std::make_unique<AccountStepBody>(UpdateAccountRow, job);
    }
    // A mode value outside the listed cases falls back to the create body.
    return std::make_unique<AccountStepBody>(CreateAccountRow, job);
}
