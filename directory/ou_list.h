#pragma once

#include <QString>
#include <vector>

class DirectoryService;

// One organizational unit of the domain, as the OU query returns it.
struct OuRecord {
    QString name;
    QString distinguishedName;
};

// The OU query in the LDAP dialect of SQL for a dotted domain name, built
// from the domain's first labels; empty for a name without a dot.
QString OuQueryText(const QString& domainName);

// The ADsPath in the query's FROM clause.
QString OuQueryPath(const QString& queryText);

// Runs the query: every organizationalUnit at and below the FROM path,
// ordered by name, fetched in pages. Raises DirectoryError.
std::vector<OuRecord> RunOuQuery(DirectoryService& directory, const QString& queryText);

inline const QString OuListFailureText =
    QStringLiteral("Указанный домен не существует или к нему невозможно подключиться.");
