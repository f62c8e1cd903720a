/*
 * Writes a sheet row's cells into a directory user and lists the attributes that step can touch;
 * both walk the same column table and skip columns whose box the host leaves unticked, so the two
 * agree.
 */
#include "users/account_attributes.h"

#include "directory/directory_object.h"
#include "sheet/column_tables.h"
#include "sheet/sheet_row.h"
#include "users/job_host.h"

void WriteAccountAttributes(JobHost& host, DirectoryObject& user, const SheetRow& row,
                            EmptyCell emptyCell) {
    for (const UserColumn& column : UserAttributeColumns()) {
        if (!host.isColumnBoxTicked(column.box)) {
            continue;
        }
        const QString text = row.valueCell(column.header);
        // A non-empty cell is written as it stands; an empty one clears the attribute only on
        // update, otherwise the attribute is left untouched.
        if (!text.isEmpty()) {
            user.put(column.attribute, text);
        } else if (emptyCell == EmptyCell::ClearAttribute) {
            user.clear(column.attribute);
        }
    }
}

QList<QByteArray> TickedAttributes(JobHost& host) {
    QList<QByteArray> attributes;
    for (const UserColumn& column : UserAttributeColumns()) {
        if (host.isColumnBoxTicked(column.box)) {
            attributes << column.attribute.toUtf8();
        }
    }
    return attributes;
}
