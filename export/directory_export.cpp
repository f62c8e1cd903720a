/*
 * Reads every user or group under a base DN with a subtree search, turns each entry into a sheet
 * row and sorts the rows so that parents come before their children. Built-in groups are dropped
 * after the search. The report lists one line per DN, then a summary line that gives the count and
 * the file path.
 */
#include "export/directory_export.h"

#include "directory/directory_service.h"
#include "export/export_rows.h"

namespace {

// Users and inetOrgPersons, not computers (which are users too).
const QByteArray UserFilter = QByteArrayLiteral(
    "(&(objectClass=user)(!(objectClass=computer))(!(isCriticalSystemObject=TRUE)))");
// Unlike the user filter, this one does not exclude the built-in groups; those are filtered out
// after the search.
const QByteArray GroupFilter =
    QByteArrayLiteral("(&(objectClass=group)(!(isCriticalSystemObject=TRUE)))");

bool isBuiltin(const QString& dn) {
    // CN=Builtin sits right below the domain's root; its groups belong to every domain.
    return dn.contains(QStringLiteral(",CN=Builtin,DC="), Qt::CaseInsensitive);
}

} // namespace

ExportedSheet ExportUsers(DirectoryService& directory, const QString& base, MembershipForm form) {
    ExportedSheet sheet{UserExportHeaders(), {}};
    for (const LdapEntry& user : directory.searchSubtree(QStringLiteral("LDAP://") + base,
                                                         UserFilter, UserExportAttributes())) {
        sheet.rows.push_back(UserExportRow(user, form));
    }
    // Rows are ordered by DN depth, then by first RDN value, so that a restore creates containers
    // before their contents.
    SortForRestore(sheet.rows);
    return sheet;
}

ExportedSheet ExportGroups(DirectoryService& directory, const QString& base) {
    ExportedSheet sheet{GroupExportHeaders(), {}};
    for (const LdapEntry& group : directory.searchSubtree(QStringLiteral("LDAP://") + base,
                                                          GroupFilter, GroupExportAttributes())) {
        if (!isBuiltin(group.dn)) {
            sheet.rows.push_back(GroupExportRow(group));
        }
    }
    SortForRestore(sheet.rows);
    return sheet;
}

QStringList ExportReport(const ExportedSheet& sheet, bool users, const QString& path) {
    const QString prefix = users ? QStringLiteral("USER: ") : QStringLiteral("GROUP: ");
    QStringList lines;
    for (const ExportedRow& row : sheet.rows) {
        lines << prefix + row.dn;
    }
    // The count is the number of rows written, after built-in groups were left out.
    lines << QStringLiteral("%1: %2, файл «%3»")
                 .arg(users ? QStringLiteral("Выгружено пользователей")
                            : QStringLiteral("Выгружено групп"))
                 .arg(sheet.rows.size())
                 .arg(path);
    return lines;
}
