#pragma once

#include "users/job_host.h"

#include <QString>
#include <optional>

class DirectoryService;
class RunState;

// Where a restored object goes, for the user and the group restores alike:
// its distinguished name (rewritten into the current domain when restoring
// from another), with the OUs of that name created on the way.
struct RestorePlacement {
    QString domainDn;
    QString dn;
    std::optional<QString> innermostOu;
    // Why the OU path could not be made; the object is then not created.
    std::optional<QString> refusal;
    // For a name without an OU: the container it was exported from (such
    // as CN=Users), when that container stands in this domain.
    std::optional<QString> exportedParent;

    // The container to create the object in: the innermost OU of its name,
    // else the container it was exported from, else the start OU. Raises
    // when there is none, or when the OU path was refused.
    QString container(const QString& startOu) const;
};

// Reads the domain and start OU, collects and creates the OU path of
// `dnCell` (one "OU: " line each) and counts the OUs created. For a name
// without an OU it looks whether its exported container exists.
RestorePlacement PlaceRestoredObject(JobHost& host, RunState& state, DirectoryService& directory,
                                     JobMode mode, const QString& dnCell);
