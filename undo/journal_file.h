#pragma once

#include <QJsonObject>
#include <QString>
#include <map>
#include <set>
#include <vector>

// A run's journal as undo reads it: its records in order, which of them an
// earlier undo took back, and each object's identity and change stamp
// after the run.
struct JournalFile {
    struct Settled {
        QString guid; // objectGUID, hex of its bytes
        QString whenChanged;
    };

    QString path;
    QJsonObject head;
    std::vector<QJsonObject> records;   // every record, the head included
    std::set<int> undone;               // indexes of the records taken back
    std::map<QString, Settled> settled; // by lower-case DN: the last one written

    // Reads the file. Raises JournalError when it cannot be read or is no journal.
    static JournalFile read(const QString& path);

    // Whether record `index` is a change (add, modify, member, password).
    bool isChange(int index) const;
    // Notes in the file that record `index` has been taken back. Raises JournalError.
    void markUndone(int index);
    // Notes that an undo left the object `guid` as it was before the run, at
    // this change stamp. Raises JournalError.
    void noteRestored(const QString& guid, const QString& whenChanged);

    // The latest stamp at which an undo of any journal in `folder` left each
    // object (by objectGUID) as its run had found it. An object whose stamp
    // is no later was changed after a run only by runs taken back since.
    static std::map<QString, QString> restoredStamps(const QString& folder);
};
