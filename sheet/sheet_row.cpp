#include "sheet/sheet_row.h"

MissingColumnError::MissingColumnError(const QString& header)
    : std::runtime_error(QStringLiteral("Отсутствует колонка \"%1\"").arg(header).toStdString()) {}

QString SheetRow::cell(const QString& header) const {
    const qsizetype column = header_.indexOf(header);
    if (column < 0) {
        throw MissingColumnError(header);
    }
    return cells_.value(column);
}
