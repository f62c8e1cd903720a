#pragma once

#include "directory/ldap_connection.h"
#include "export/exported_sheet.h"

#include <QList>
#include <QString>
#include <QStringList>

// How objects read from the directory become rows of the sheets that the
// restore modes read back. Pure functions: the searches are elsewhere.

// The attributes a user row is made of.
QList<QByteArray> UserExportAttributes();
QList<QByteArray> GroupExportAttributes();

QStringList UserExportHeaders();
QStringList GroupExportHeaders();

ExportedRow UserExportRow(const LdapEntry& user, MembershipForm form);
ExportedRow GroupExportRow(const LdapEntry& group);

// The group names of a membership cell written so that the restore mode's
// split gives exactly these names back.
QString MembershipCell(const QStringList& groupNames, MembershipForm form);

// The "Тип группы" text for a groupType value: the table's text for its
// scope and security bit; other bits (a built-in group's) are not told apart.
QString GroupTypeText(qint32 groupType);

// Parents before children (fewer DN components first), then by name, case
// ignored, then by DN, so that a restore creates a container before what it holds.
void SortForRestore(std::vector<ExportedRow>& rows);
