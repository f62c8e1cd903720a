#pragma once

#include "export/exported_sheet.h"

#include <QString>
#include <functional>

class DirectoryService;

// Reading a domain, or a subtree of it, into the sheets that the restore
// modes read back. `base` is a DN. Raises DirectoryError.

// Every user under `base` but computers and the domain's critical system
// accounts (Administrator, krbtgt, Guest, …).
ExportedSheet ExportUsers(DirectoryService& directory, const QString& base, MembershipForm form);

// Every group under `base` but the built-in ones and critical system objects.
ExportedSheet ExportGroups(DirectoryService& directory, const QString& base);
