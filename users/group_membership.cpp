#include "users/group_membership.h"

#include "directory/directory_error.h"
#include "directory/directory_service.h"
#include "directory/dry_run.h"
#include "directory/relative_name.h"
#include "sheet/column_tables.h"
#include "sheet/sheet_row.h"
#include "users/ou_path.h"
#include "users/text_positions.h"

#include <exception>

namespace {

const QString Separator = QStringLiteral(",,");

// Unlike an OU chain, a membership cell keeps all of its remainder: an
// account in many groups would otherwise lose the groups after 255 characters.

QStringList splitSameDomain(QString rest) {
    QStringList names;
    while (true) {
        const qsizetype k = PositionOf(Separator, rest);
        if (k == 0) {
            names << rest;
            return names;
        }
        names << SubstringFrom(rest, 1, k - 1);
        rest = SubstringFrom(rest, k + 2, rest.size());
    }
}

QStringList splitOtherDomain(QString rest) {
    QStringList names;
    qsizetype k = 0;
    do {
        k = PositionOf(Separator, rest);
        names << SubstringFrom(rest, 1, k - 1);
        rest = SubstringFrom(rest, k + 3, rest.size());
    } while (k > 0);
    return names;
}

const DirectoryObject& requireAccount(const DirectoryObject* account) {
    if (account == nullptr) {
        throw DirectoryError(QStringLiteral("Учетная запись строки не получена"));
    }
    return *account;
}

SheetRow groupRowOf(JobHost& host, const QString& name) {
    const std::optional<int> row = host.findLastWholeCell(Grid::Groups, name);
    if (!row) {
        throw DirectoryError(
            QStringLiteral("Группа «%1» отсутствует в загруженном листе групп").arg(name));
    }
    return SheetRow(*row, host.rowCells(Grid::Groups, 0), host.rowCells(Grid::Groups, *row));
}

// Where a group restore with the current start OU put the group when its
// exported place did not take it: the chain of its name re-rooted under the
// start OU, or the start OU itself. None without a start OU.
std::optional<QString> placeUnderStartOu(const SheetRow& group, const QString& dn,
                                         const QString& startOu) {
    if (startOu.isEmpty() || !group.hasColumn(GroupHeader::Name)) {
        return std::nullopt;
    }
    const QStringList chain = CollectOuPath(dn, startOu);
    const QString container = chain.isEmpty() ? startOu : chain.first();
    return QStringLiteral("CN=") + EscapeRdnValue(group.cell(GroupHeader::Name)) +
           QLatin1Char(',') + container;
}

// Binds the named group where the group restore put it: at its exported
// name, or, when nothing is there, where a restore under the start OU put it.
DirectoryObject bindGroup(const UserJobContext& job, const QString& name, JobMode mode,
                          const QString& domainDn) {
    const QString dn = FindGroupDn(job.host, name, mode, domainDn);
    try {
        return job.directory.bindContainerByMoniker(QStringLiteral("LDAP://") + dn,
                                                    ObjectInterface::Group);
    } catch (const DirectoryError& error) {
        const std::optional<QString> elsewhere =
            error.noSuchObject()
                ? placeUnderStartOu(groupRowOf(job.host, name), dn, job.host.startOu())
                : std::nullopt;
        if (!elsewhere || *elsewhere == dn) {
            throw;
        }
        DirectoryObject group = job.directory.bindByPath(QStringLiteral("LDAP://") + *elsewhere,
                                                         ObjectInterface::Group);
        if (group.isEmpty()) {
            throw error;
        }
        return group;
    }
}

} // namespace

QStringList CollectGroupNames(const QString& cell, JobMode mode) {
    if (cell.size() > 1 && !cell.contains(Separator)) {
        return {cell};
    }
    return mode == JobMode::RestoreOtherDomain ? splitOtherDomain(cell) : splitSameDomain(cell);
}

QString FindGroupDn(JobHost& host, const QString& name, JobMode mode, const QString& domainDn) {
    const SheetRow group = groupRowOf(host, name);
    const QString dn = group.dnCell(GroupHeader::DistinguishedName);
    return mode == JobMode::RestoreOtherDomain ? AdaptDn(dn, domainDn) : dn;
}

void AddUserToGroups(const UserJobContext& job, const QStringList& groupNames,
                     const DirectoryObject* account, JobMode mode, const QString& domainDn) {
    for (qsizetype i = groupNames.size() - 1; i >= 0; --i) {
        const QString& name = groupNames.at(i);
        if (name.isEmpty()) {
            continue;
        }
        QString marker = QStringLiteral("(добавлен в группу)");
        try {
            DirectoryObject group = bindGroup(job, name, mode, domainDn);
            group.addMember(requireAccount(account).adsPath());
            group.setInfo();
        } catch (const std::exception& error) {
            marker = QStringLiteral("(") + QString::fromUtf8(error.what()) + QLatin1Char(')');
            if (DryRun* check = job.directory.dryRun()) {
                check->problem(
                    QStringLiteral("группа «%1»: %2").arg(name, QString::fromUtf8(error.what())));
            }
        }
        job.log(QStringLiteral("GROUP: ") + name + QLatin1Char(' ') + marker);
    }
}
