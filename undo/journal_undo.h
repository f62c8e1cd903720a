#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class DirectoryService;

struct UndoOptions {
    bool dryRun = false; // say what would be done, change nothing
    bool force = false;  // take back also what was changed after the run
    // How the user asks for `force`, named where a kept record says so.
    QString forceName = QStringLiteral("--force");
};

struct UndoResult {
    int undone = 0;           // records taken back (or found already so)
    int kept = 0;             // left alone: changed after the run, an OU not empty, a password
    int failed = 0;           // could not be taken back
    int forcible = 0;         // of the kept, those `force` would take back
    bool nothingLeft = false; // an earlier undo took everything back

    QString summary() const;
};

// Takes back what the run of the journal at `path` changed, last change
// first: memberships removed, attributes put back to the values they had,
// created users and groups deleted, created OUs deleted when empty. Objects
// are found by their objectGUID, so one moved or renamed since is still
// found; one changed after the run (a later change stamp, or an attribute
// that no longer holds what the run wrote) is left alone unless forced.
// Each record taken back is noted in the journal, so a second undo does
// nothing. `line` gets one line per record; `progress` (done, total).
// Raises JournalError when the journal cannot be read, DirectoryError when
// the directory cannot be reached at all.
UndoResult UndoJournal(DirectoryService& directory, const QString& path, const UndoOptions& options,
                       const std::function<void(const QString&)>& line,
                       const std::function<void(int, int)>& progress = {});
