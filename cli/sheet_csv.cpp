/*
 * Renders a sheet as CSV lines. One pass finds the widest row; a second writes each row padded
 * with empty fields to that width, quoting a field only when it needs it.
 */
#include "cli/sheet_csv.h"

#include <algorithm>

namespace {

QString field(QStringView text) {
    // A field with a comma, quote or line break is wrapped in quotes with its inner quotes
    // doubled, so a"b becomes "a""b".
    const bool quoted = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
                        text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    if (!quoted) {
        return text.toString();
    }
    QString escaped = text.toString();
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

QStringList SheetAsCsv(const SheetRows& rows) {
    qsizetype width = 0;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        width = std::max(width, rows.rowLength(row));
    }
    QStringList records;
    records.reserve(qsizetype(rows.size()));
    for (std::size_t row = 0; row < rows.size(); ++row) {
        QStringList fields;
        fields.reserve(width);
        for (qsizetype column = 0; column < width; ++column) {
            fields << field(rows.cellView(row, column));
        }
        records << fields.join(QLatin1Char(','));
    }
    return records;
}
