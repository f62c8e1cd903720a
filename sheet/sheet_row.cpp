/*
 * Reads one object row's cells by header and checks their text by what the cell holds: any cell, a
 * name, a distinguished name or an attribute value. Each checked reader builds on cell, so a
 * missing column raises MissingColumnError before any text check. dnCell applies the name checks
 * first.
 */
#include "sheet/sheet_row.h"

MissingColumnError::MissingColumnError(const QString& header)
    : std::runtime_error(QStringLiteral("Отсутствует колонка \"%1\"").arg(header).toStdString()) {}

QString SheetRow::cell(const QString& header) const {
    // indexOf finds the first equal header, so when headers repeat the leftmost one wins.
    const qsizetype column = header_.indexOf(header);
    if (column < 0) {
        throw MissingColumnError(header);
    }
    // value gives an empty string when the row has fewer cells than the header has columns.
    return cells_.value(column);
}

namespace {

bool holdsLineBreakOrNul(const QString& text) {
    return text.contains(QChar(0)) || text.contains(QLatin1Char('\r')) ||
           text.contains(QLatin1Char('\n'));
}

} // namespace

QString SheetRow::nameCell(const QString& header) const {
    QString text = cell(header);
    if (holdsLineBreakOrNul(text)) {
        throw CellError(
            QStringLiteral("в ячейке «%1» перевод строки или символ NUL: имя должно быть одной "
                           "строкой")
                .arg(header));
    }
    return text;
}

QString SheetRow::dnCell(const QString& header) const {
    QString text = nameCell(header);
    // In a path a "/" before the first "=" would make the text before it a server.
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    // "host/CN=x" has its slash at 4 before the "=" at 7, so it is refused. "CN=a/b" has its "="
    // at 2 before the slash at 4, so it passes.
    if (slash >= 0 && (equals < 0 || slash < equals)) {
        throw CellError(QStringLiteral("в ячейке «%1» указан сервер («%2»): сервер задают только "
                                       "настройки подключения")
                            .arg(header, text.left(slash)));
    }
    return text;
}

QString SheetRow::valueCell(const QString& header) const {
    QString text = cell(header);
    if (text.contains(QChar(0))) {
        throw CellError(QStringLiteral("в ячейке «%1» символ NUL").arg(header));
    }
    return text;
}
