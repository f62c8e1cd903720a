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

    // The container to create the object in; raises when there is none.
    QString container(const QString& startOu) const;
};

// Reads the domain and start OU, collects and creates the OU path of
// `dnCell` (one "OU: " line each) and counts the OUs created.
RestorePlacement PlaceRestoredObject(JobHost& host, RunState& state, DirectoryService& directory,
                                     JobMode mode, const QString& dnCell);
