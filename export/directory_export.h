#pragma once

#include "export/exported_sheet.h"

#include <QString>
#include <QStringList>
#include <functional>

class DirectoryService;

// Reading a domain, or a subtree of it, into the sheets that the restore
// modes read back. `base` is a DN. Raises DirectoryError.

// Every user under `base` but computers and the domain's critical system
// accounts (Administrator, krbtgt, Guest, …).
ExportedSheet ExportUsers(DirectoryService& directory, const QString& base, MembershipForm form);

// Every group under `base` but the built-in ones and critical system objects.
ExportedSheet ExportGroups(DirectoryService& directory, const QString& base);

// What an export tells: one line per object written ("USER: <DN>" or
// "GROUP: <DN>"), then the summary naming the file.
QStringList ExportReport(const ExportedSheet& sheet, bool users, const QString& path);
