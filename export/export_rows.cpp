/*
 * Builds export sheets: the attributes to fetch, the headers, and one row of cells per user or
 * group entry in column order. It also formats group membership cells and group type text, and
 * sorts rows for restoring. UserExportHeaders and UserExportRow both walk UserColumns, which keeps
 * each cell under its header. Group rows use a fixed four-column layout.
 */
#include "export/export_rows.h"

#include "directory/relative_name.h"
#include "sheet/column_tables.h"

#include <algorithm>

namespace {

const QByteArray SamAccountName = QByteArrayLiteral("sAMAccountName");
const QByteArray CommonName = QByteArrayLiteral("cn");
const QByteArray MemberOf = QByteArrayLiteral("memberOf");
const QByteArray GroupTypeAttribute = QByteArrayLiteral("groupType");
const QByteArray DescriptionAttribute = QByteArrayLiteral("description");

// Single-valued in practice; of a multi-valued one the first value.
QString firstValue(const LdapEntry& entry, const QByteArray& attribute) {
    const QList<QByteArray> values = entry.values(attribute);
    return values.isEmpty() ? QString() : QString::fromUtf8(values.first());
}

int componentCount(const QString& dn) {
    // Counts the RDNs as unescaped commas plus one. For example, "CN=Smith\,
    // John,OU=Staff,DC=corp" gives 3. An empty DN also gives 1.
    int count = 1;
    for (qsizetype comma = IndexOfUnescaped(dn, QLatin1Char(',')); comma >= 0;
         comma = IndexOfUnescaped(dn, QLatin1Char(','), comma + 1)) {
        ++count;
    }
    return count;
}

} // namespace

QList<QByteArray> UserExportAttributes() {
    // These three are fetched for every user; the table columns add their own attributes.
    QList<QByteArray> attributes = {SamAccountName, CommonName, MemberOf};
    for (const UserColumn& column : UserAttributeColumns()) {
        attributes << column.attribute.toUtf8();
    }
    return attributes;
}

QList<QByteArray> GroupExportAttributes() {
    return {CommonName, GroupTypeAttribute, DescriptionAttribute};
}

QStringList UserExportHeaders() {
    // The table starts with the account, as A1 of a user sheet must.
    QStringList headers;
    for (const UserColumn& column : UserColumns()) {
        headers << column.header;
    }
    return headers;
}

QStringList GroupExportHeaders() {
    return {GroupHeader::Name, GroupHeader::Type, GroupHeader::Description,
            GroupHeader::DistinguishedName};
}

QString MembershipCell(const QStringList& groupNames, MembershipForm form) {
    // For example, ["Admins","Staff"] gives "Admins,,Staff" in RestoreSame form, and "Admins,,
    // Staff,," otherwise. No groups gives an empty cell.
    if (groupNames.isEmpty()) {
        return {};
    }
    // The other-domain split skips one character after each ",," and drops
    // the text after the last one, so every name is followed by ",,".
    return form == MembershipForm::RestoreSame
               ? groupNames.join(QStringLiteral(",,"))
               : groupNames.join(QStringLiteral(",, ")) + QStringLiteral(",,");
}

QString GroupTypeText(qint32 groupType) {
    constexpr quint32 ScopeAndSecurity = 0x8000000Eu;
    // Only the bits in the ScopeAndSecurity mask take part, so other flag bits do not stop a
    // match. The first table entry that matches wins; with no match the full value is shown as a
    // signed decimal number.
    const auto wanted = static_cast<qint32>(static_cast<quint32>(groupType) & ScopeAndSecurity);
    for (const GroupType& type : GroupTypes()) {
        if (type.groupType == wanted) {
            return type.text;
        }
    }
    return QString::number(groupType);
}

ExportedRow UserExportRow(const LdapEntry& user, MembershipForm form) {
    QStringList groups;
    // Each memberOf DN is reduced to its first RDN value, and the list is sorted
    // case-insensitively, so the cell does not depend on the server's order.
    for (const QByteArray& group : user.values(MemberOf)) {
        groups << FirstRdnValue(QString::fromUtf8(group));
    }
    groups.sort(Qt::CaseInsensitive);
    QStringList cells;
    for (const UserColumn& column : UserColumns()) {
        const QString& header = column.header;
        if (header == UserHeader::Account) {
            cells << firstValue(user, SamAccountName);
        } else if (header == UserHeader::CanonicalName) {
            cells << firstValue(user, CommonName);
        } else if (header == UserHeader::GroupMembership) {
            cells << MembershipCell(groups, form);
        } else if (header == UserHeader::DistinguishedName) {
            cells << user.dn;
        } else {
            // Any other column takes the first value of its own attribute.
            cells << firstValue(user, column.attribute.toUtf8());
        }
    }
    return {user.dn, cells};
}

ExportedRow GroupExportRow(const LdapEntry& group) {
    const QString type = firstValue(group, GroupTypeAttribute);
    // A group without groupType keeps an empty type cell instead of being looked up.
    return {group.dn,
            {firstValue(group, CommonName), type.isEmpty() ? type : GroupTypeText(type.toInt()),
             firstValue(group, DescriptionAttribute), group.dn}};
}

void SortForRestore(std::vector<ExportedRow>& rows) {
    struct Keyed {
        int depth;
        QString name;
        ExportedRow row;
    };
    // Keys are computed once per row, so the comparator never reparses a DN.
    std::vector<Keyed> keyed;
    keyed.reserve(rows.size());
    for (ExportedRow& row : rows) {
        keyed.push_back({componentCount(row.dn), FirstRdnValue(row.dn), std::move(row)});
    }
    // Shallower DNs come first: "OU=Staff,DC=corp" (depth 2) sorts before
    // "CN=Ann,OU=Staff,DC=corp" (depth 3). Ties go by first RDN value regardless of case, then by
    // the case-sensitive DN, which makes the order total.
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.depth != b.depth) {
            return a.depth < b.depth;
        }
        const int byName = a.name.compare(b.name, Qt::CaseInsensitive);
        return byName != 0 ? byName < 0 : a.row.dn < b.row.dn;
    });
    // The original rows were moved out into keyed, so each one is refilled here in sorted order.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i] = std::move(keyed[i].row);
    }
}
