#include "undo/version_check.h"

bool VersionCheck::leftByRun(quint32 attid, quint32 version) const {
    const auto before = base.find(attid);
    const auto changes = runChanges.find(attid);
    const quint32 most = (before == base.end() ? 0 : before->second) +
                         quint32(changes == runChanges.end() ? 0 : changes->second);
    if (version <= most) {
        return true;
    }
    // A later run changed it, and its undo put back what that run found:
    // what this run left, if that run found no more than this one allows.
    for (const JournalFile::Restored& undo : restored) {
        const auto left = undo.left.find(attid);
        const auto found = undo.found.find(attid);
        if (left != undo.left.end() && left->second == version &&
            (found == undo.found.end() ? 0 : found->second) <= most) {
            return true;
        }
    }
    return false;
}

std::vector<quint32> VersionCheck::changedBeyondRun(const ReplicationMetadata& now) const {
    std::vector<quint32> changed;
    for (const auto& [attid, stamp] : now) {
        if (!ignored.contains(attid) && !leftByRun(attid, stamp.version)) {
            changed.push_back(attid);
        }
    }
    return changed;
}
