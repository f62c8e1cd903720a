#include "users/user_row_body.h"

#include "users/account_creation.h"
#include "users/account_restore.h"
#include "users/account_update.h"

namespace {

class CreateRowBody : public UserRowBody {
public:
    explicit CreateRowBody(const UserJobContext& job) : job_(job) {}
    QString accountStep(const SheetRow& row) override { return CreateAccountRow(job_, row); }

private:
    const UserJobContext& job_;
};

class UpdateRowBody : public UserRowBody {
public:
    explicit UpdateRowBody(const UserJobContext& job) : job_(job) {}
    QString accountStep(const SheetRow& row) override { return UpdateAccountRow(job_, row); }

private:
    const UserJobContext& job_;
};

} // namespace

std::unique_ptr<UserRowBody> MakeUserRowBody(JobMode mode, const UserJobContext& job) {
    switch (mode) {
    case JobMode::CreateAccounts: return std::make_unique<CreateRowBody>(job);
    case JobMode::RestoreSameDomain:
    case JobMode::RestoreOtherDomain: return MakeRestoreRowBody(mode, job);
    case JobMode::UpdateExisting: return std::make_unique<UpdateRowBody>(job);
    }
    return std::make_unique<CreateRowBody>(job);
}
