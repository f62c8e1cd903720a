#pragma once

#include <QJsonObject>
#include <QString>
#include <map>
#include <set>
#include <vector>

// A run's journal as undo reads it: its records in order, what became of
// each change, and which of them an earlier undo took back. Only a journal
// that is its user's own is read: a regular file owned by them, reached
// without a symbolic link, writable by nobody else, in a folder of the same kind.
struct JournalFile {
    // Versions of an object's attributes (by attribute ID) that an undo found
    // and left: a later undo of an earlier run sees that the object changed
    // since that run only by a run taken back since.
    struct Restored {
        std::map<quint32, quint32> found;
        std::map<quint32, quint32> left;
    };

    QString path;
    QJsonObject head;
    int format = 1;                      // 1: changes recorded after their answer, no outcomes
    QJsonObject controller;              // the controller record; empty when none
    std::vector<QJsonObject> records;    // every record, the head included
    std::set<int> undone;                // indexes of the records taken back
    std::map<int, QJsonObject> outcomes; // by change id
    bool cutOff = false; // the file ends inside a record (a run cut off, a disk full)

    // Reads the file. Raises JournalError when it cannot be read, is not the
    // user's own or is no journal.
    static JournalFile read(const QString& path);

    // Whether record `index` is a change (add, modify, member, password, remove).
    bool isChange(int index) const;
    // What became of the change at `index`: "applied", "refused", "unknown",
    // or "" when the journal ends before its answer (it may have been sent).
    QString outcomeOf(int index) const;
    // Its outcome record (an applied add's identity); empty when none.
    QJsonObject outcomeRecordOf(int index) const;

    // Notes in the file that record `index` has been taken back. Raises JournalError.
    void markUndone(int index);
    // Notes that an undo put the object `guid` back as its run found it.
    // Raises JournalError.
    void noteRestored(const QString& guid, const Restored& versions);

    // What the undos of the trusted journals in `folder` noted, by objectGUID.
    static std::map<QString, std::vector<Restored>> restoredObjects(const QString& folder);
};
