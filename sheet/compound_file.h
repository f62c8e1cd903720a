#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Reads a stream of an OLE2 compound file, the container of legacy Office
// documents, held whole in memory: the stream named `name` (letter case
// ignored) directly under the root storage, so that a workbook embedded in
// a storage below is never taken for the document's own. None when there
// is no such stream. Raises WorkbookDefect when the container is damaged:
// every sector chain is bounded by the file and checked for loops.
std::optional<QByteArray> CompoundFileStream(const QByteArray& file, const QString& name);
