#pragma once

#include <QString>

enum class TemplateKind { Users, Groups };

// Writes an empty workbook an administrator fills in: the first sheet has
// the header of every column the kind of sheet knows, each key header with
// a note on what it does; a second sheet, "Как заполнять", says in a row per
// mode which columns the mode needs and how names are formed. In a group
// workbook "Тип группы" offers the known group types as a list. Failures
// are ExportWriteError, as for an export; an existing file is left whole.
void WriteWorkbookTemplate(const QString& path, TemplateKind kind);
