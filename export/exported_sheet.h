#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// One object as an export writes it: its row of cell texts, and its DN for
// the line that reports it.
struct ExportedRow {
    QString dn;
    QStringList cells;
};

// A sheet as an export makes it: the header row, then one row per object in
// the order a restore should take them.
struct ExportedSheet {
    QStringList headers;
    std::vector<ExportedRow> rows;
};

// The restore mode whose split of "Членство в группах" the export writes for.
enum class MembershipForm {
    RestoreSame, // "A,,B,,C"
    RestoreOther // "A,, B,, C,,"
};
