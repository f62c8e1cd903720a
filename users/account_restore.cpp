#include "users/account_restore.h"

#include "directory/directory_service.h"
#include "directory/domain_dn.h"
#include "sheet/column_tables.h"
#include "sheet/sheet_row.h"
#include "users/account_creation.h"
#include "users/group_membership.h"
#include "users/ou_path.h"
#include "users/trimmed.h"
#include "users/user_job_texts.h"

#include <optional>

namespace {

class RestoreRowBody : public UserRowBody {
public:
    RestoreRowBody(JobMode mode, const UserJobContext& job) : mode_(mode), job_(job) {}

    void prepare(const SheetRow& row) override {
        domainDn_ = DomainDn(job_.host.domainName());
        dn_ = row.cell(UserHeader::DistinguishedName);
        if (mode_ == JobMode::RestoreOtherDomain) {
            dn_ = AdaptDn(dn_, domainDn_);
        }
        const QStringList ouPath = CollectOuPath(dn_, job_.host.startOu());
        if (row.hasColumn(UserHeader::GroupMembership)) {
            groupNames_ = CollectGroupNames(row.cell(UserHeader::GroupMembership), mode_);
        }
        RunLog log(job_.state, job_.host);
        const OuPathOutcome outcome = CreateOuPath(ouPath, domainDn_, job_.directory, log);
        job_.state.ouCreated += outcome.created;
        container_ = outcome.container;
    }

    QString accountStep(const SheetRow& row) override {
        DirectoryObject container = job_.directory.bindByPath(QStringLiteral("LDAP://") +
                                                                 RestoreContainer(container_, job_.host.startOu(), dn_));
        // Should the new account not come about, the memberships go to the
        // account that already stands at the row's name.
        account_ = job_.directory.bindByPath(QStringLiteral("LDAP://") + dn_, ObjectInterface::User);
        account_ = container.create(QStringLiteral("user"), QStringLiteral("CN=") + row.cell(UserHeader::DisplayName));
        const QString accountCell = row.cell(UserHeader::Account);
        CompleteNewAccount(job_, *account_, row, Trimmed(accountCell), accountCell);
        ++job_.state.usersDone;
        return UserJobText::Created;
    }

    void afterUserLine(const SheetRow&) override {
        if (job_.host.addToGroups()) {
            AddUserToGroups(job_, groupNames_, account_ ? &*account_ : nullptr, mode_, domainDn_);
        }
    }

private:
    const JobMode mode_;
    const UserJobContext& job_;
    QString domainDn_;
    QString dn_;
    QStringList groupNames_;
    std::optional<QString> container_;
    std::optional<DirectoryObject> account_;
};

} // namespace

std::unique_ptr<UserRowBody> MakeRestoreRowBody(JobMode mode, const UserJobContext& job) {
    return std::make_unique<RestoreRowBody>(mode, job);
}
