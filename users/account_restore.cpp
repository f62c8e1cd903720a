#include "users/account_restore.h"

#include "directory/directory_service.h"
#include "directory/relative_name.h"
#include "sheet/column_tables.h"
#include "sheet/sheet_row.h"
#include "users/account_creation.h"
#include "users/group_membership.h"
#include "users/restore_placement.h"
#include "users/trimmed.h"
#include "users/user_job_texts.h"

#include <optional>

namespace {

class RestoreRowBody : public UserRowBody {
public:
    RestoreRowBody(JobMode mode, const UserJobContext& job) : mode_(mode), job_(job) {}

    void prepare(const SheetRow& row) override {
        // The group names are plain text work; reading them before the OU
        // step rather than between its two halves changes nothing seen.
        if (row.hasColumn(UserHeader::GroupMembership)) {
            groupNames_ = CollectGroupNames(row.cell(UserHeader::GroupMembership), mode_);
        }
        placement_ = PlaceRestoredObject(job_.host, job_.state, job_.directory, mode_,
                                         row.dnCell(UserHeader::DistinguishedName));
    }

    QString accountStep(const SheetRow& row) override {
        // Without a container for a new account the memberships go to the
        // account that already stands at the row's name; with one they go to
        // the new account, stored or not.
        std::optional<QString> containerPath;
        try {
            containerPath = placement_.container(job_.host.startOu());
        } catch (const DirectoryError&) {
            bindAccountAtRowName();
            throw;
        }
        DirectoryObject container =
            job_.directory.bindContainerByPath(QStringLiteral("LDAP://") + *containerPath);
        if (container.isEmpty()) {
            bindAccountAtRowName();
        }
        account_ = container.create(QStringLiteral("user"), QStringLiteral("CN=") + nameOf(row));
        const QString accountCell = row.nameCell(UserHeader::Account);
        QString status =
            CompleteNewAccount(job_, *account_, row, Trimmed(accountCell), accountCell);
        ++job_.state.usersDone;
        return status;
    }

    void afterUserLine(const SheetRow&) override {
        if (job_.host.addToGroups()) {
            AddUserToGroups(job_, groupNames_, account_ ? &*account_ : nullptr, mode_,
                            placement_.domainDn);
        }
    }

private:
    // An account is restored under its display name; one without a display
    // name keeps the name its DN gave it rather than becoming "CN=".
    QString nameOf(const SheetRow& row) const {
        const QString displayName = row.nameCell(UserHeader::DisplayName);
        return displayName.isEmpty() ? FirstRdnValue(placement_.dn) : displayName;
    }

    void bindAccountAtRowName() {
        account_ = job_.directory.bindByPath(QStringLiteral("LDAP://") + placement_.dn,
                                             ObjectInterface::User);
    }

    const JobMode mode_;
    const UserJobContext& job_;
    RestorePlacement placement_;
    QStringList groupNames_;
    std::optional<DirectoryObject> account_;
};

} // namespace

std::unique_ptr<UserRowBody> MakeRestoreRowBody(JobMode mode, const UserJobContext& job) {
    return std::make_unique<RestoreRowBody>(mode, job);
}
