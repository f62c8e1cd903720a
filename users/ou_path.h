#pragma once

#include "users/log_sink.h"

#include <QString>
#include <QStringList>
#include <optional>

class DirectoryService;

// Longest remainder kept from a distinguished name; text beyond it is lost.
inline constexpr qsizetype OuRemainderCap = 255;

// A DN exported from another domain, moved into this one: the part before
// its first "DC=" followed by `domainDn` (a DN without "DC=" gives `domainDn`).
QString AdaptDn(const QString& dn, const QString& domainDn);

// The chain of OUs above the object named by `dn`, innermost first, each as
// its full DN. With a start OU the chain is re-rooted under it; the start OU
// itself is never part of the chain. Plain string work, no directory access.
QStringList CollectOuPath(const QString& dn, const QString& startOu);

struct OuPathOutcome {
    // Where the object goes: the innermost OU of the chain; none for an empty chain.
    std::optional<QString> container;
    int created = 0; // OUs this call created
    // Why no container could be made: an entry that is no OU's name. The
    // walk stops there, and the object's row fails with this reason.
    std::optional<QString> refusal;
};

// Creates the chain top-down, one "OU: " line per entry, an existing OU
// logged with the directory's message. No directory failure stops the walk;
// an entry whose name is not one OU's name does.
OuPathOutcome CreateOuPath(const QStringList& ouPath, const QString& domainDn,
                           DirectoryService& directory, LogSink& log);
