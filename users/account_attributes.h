#pragma once

#include <QByteArray>
#include <QList>

class DirectoryObject;
class JobHost;
class SheetRow;

// What an empty cell of a ticked column does: nothing when an account is
// created, a clear of the attribute when an existing one is updated.
enum class EmptyCell { WriteNothing, ClearAttribute };

// Writes the row's ticked attribute columns into `user`, in the column
// table's order, cell texts as they stand. An unticked column is neither
// read nor written; a ticked column the sheet lacks fails the row.
void WriteAccountAttributes(JobHost& host, DirectoryObject& user, const SheetRow& row,
                            EmptyCell emptyCell);

// The attributes that WriteAccountAttributes may write with the boxes as they stand.
QList<QByteArray> TickedAttributes(JobHost& host);
