#pragma once

#include "directory/replication_metadata.h"
#include "undo/journal_file.h"

#include <map>
#include <set>
#include <vector>

// Whether an object's attributes moved beyond what a run left them at,
// judged from replication metadata, which every controller of the domain
// keeps alike (unlike change stamps, which each controller sets its own).
struct VersionCheck {
    // Versions when the run first met the object, by attribute ID; an
    // attribute not there was absent (version 0).
    std::map<quint32, quint32> base;
    // How many changes the run itself made to each attribute since.
    std::map<quint32, int> runChanges;
    // Attributes the directory keeps by itself: sign-ins, lockouts.
    std::set<quint32> ignored;
    // What later undos left the object at (see JournalFile::Restored).
    std::vector<JournalFile::Restored> restored;

    // The attributes of `now` that someone other than the run changed.
    std::vector<quint32> changedBeyondRun(const ReplicationMetadata& now) const;
    // Whether attribute `attid`'s version `version` is what the run left,
    // or what an undo of a later run put back to that.
    bool leftByRun(quint32 attid, quint32 version) const;
};
