/*
 * Builds a query in the LDAP dialect of SQL for a dotted domain name, takes the ADsPath back out
 * of that text, and runs the search through DirectoryService. OuQueryText produces the text, and
 * RunOuQuery uses it only through OuQueryPath. The filter and the two attributes are fixed in
 * RunOuQuery, and the name ordering is redone on the client with a case-insensitive collator.
 */
#include "directory/ou_list.h"

#include "directory/directory_service.h"
#include "directory/ldap_connection.h"

#include <QCollator>
#include <algorithm>

namespace {

// Splits at the first dot: the text before it, and the text after it (all
// of the text when there is no dot, with an empty head).
std::pair<QString, QString> splitAtDot(const QString& text) {
    // Only the first dot counts: "a.b.c" gives {"a", "b.c"}, and "com" gives {"", "com"}.
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0) {
        return {QString(), text};
    }
    return {text.left(dot), text.mid(dot + 1)};
}

const QString Select = QStringLiteral("select Name, distinguishedName");
const QString FromDc = QStringLiteral(" from 'LDAP://dc=");
const QString From = QStringLiteral(" from 'LDAP://");
const QString SlashDc = QStringLiteral("/dc=");
const QString CommaDc = QStringLiteral(",dc=");
const QString Where = QStringLiteral("' where objectCategory='organizationalUnit' order by name");

} // namespace

// A name without a dot has no query at all, so callers get an empty string and no path.
QString OuQueryText(const QString& domainName) {
    if (!domainName.contains(QLatin1Char('.'))) {
        return {};
    }
    const auto [l1, r1] = splitAtDot(domainName);
    const auto [l2, r2] = splitAtDot(r1);
    const auto [l3, r3] = splitAtDot(r2);
    if (l2.isEmpty()) {
        return Select + FromDc + l1 + CommaDc + r2 + Where;
    }
    if (l3.isEmpty()) {
        return Select + From + domainName + SlashDc + l1 + CommaDc + l2 + CommaDc + r2 + Where;
    }
    // At most three dots are split, so any labels past the fourth stay joined in the last value:
    // for "a.b.c.d.e", r3 is "d.e".
    return Select + From + domainName + SlashDc + l1 + CommaDc + l2 + CommaDc + l3 + CommaDc + r3 +
           Where;
}

QString OuQueryPath(const QString& queryText) {
    const qsizetype start = queryText.indexOf(QStringLiteral(" from '"));
    if (start < 0) {
        return {};
    }
    // 7 is the length of " from '", so the path starts just after the opening quote. The closing
    // quote is looked for from there, and the result is empty when either quote is missing.
    const qsizetype pathStart = start + 7;
    const qsizetype end = queryText.indexOf(QLatin1Char('\''), pathStart);
    return end < 0 ? QString() : queryText.mid(pathStart, end - pathStart);
}

std::vector<OuRecord> RunOuQuery(DirectoryService& directory, const QString& queryText) {
    // The search repeats the query's WHERE clause as an LDAP filter. Only the FROM path is taken
    // from the query text, and its ORDER BY is not used here.
    const std::vector<LdapEntry> entries = directory.searchSubtree(
        OuQueryPath(queryText), QByteArrayLiteral("(objectCategory=organizationalUnit)"),
        {QByteArrayLiteral("name"), QByteArrayLiteral("distinguishedName")});
    std::vector<OuRecord> records;
    records.reserve(entries.size());
    for (const LdapEntry& entry : entries) {
        // value(0) gives an empty name for an entry without a name value. The record's
        // distinguishedName is the entry's DN, not the attribute's value.
        records.push_back({QString::fromUtf8(entry.values("name").value(0)), entry.dn});
    }
    // The directory orders by name as its collation does: letter case aside.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // stable_sort keeps the directory's own order for names the collator treats as equal, such as
    // "Sales" and "sales".
    std::stable_sort(records.begin(), records.end(), [&](const OuRecord& a, const OuRecord& b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return records;
}
