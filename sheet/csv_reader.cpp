/*
 * Turns the raw bytes into text once, picks the separator from the start of that text, and then
 * scans the text in one pass, character by character. A quoted flag and a line flag decide where
 * each cell ends. Each finished field goes to the builder at the current row and column, always as
 * text.
 */
#include "sheet/csv_reader.h"

#include "sheet/cell_text.h"
#include "sheet/code_pages.h"
#include "sheet/whole_file.h"
#include "sheet/workbook_error.h"

namespace {

QString fromUtf16(const QByteArray& bytes, bool little) {
    QString text;
    text.reserve(bytes.size() / 2);
    // Starts at 2 to skip the byte-order mark; a trailing odd byte is dropped.
    for (qsizetype at = 2; at + 1 < bytes.size(); at += 2) {
        const auto low = quint8(bytes.at(little ? at : at + 1));
        const auto high = quint8(bytes.at(little ? at + 1 : at));
        text += QChar(char16_t(low | (high << 8)));
    }
    return text;
}

// With a UTF-8 mark, the rest must be valid UTF-8 or the file is refused. Without any mark, valid
// UTF-8 is preferred and anything else is read as code page 1251.
QString decoded(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        const QByteArray rest = bytes.mid(3);
        if (!IsValidUtf8(std::string_view(rest.constData(), std::size_t(rest.size())))) {
            throw WorkbookDefect(QStringLiteral("в тексте файла недопустимые байты (не UTF-8)"));
        }
        return QString::fromUtf8(rest);
    }
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        return fromUtf16(bytes, bytes.at(0) == '\xFF');
    }
    if (IsValidUtf8(std::string_view(bytes.constData(), std::size_t(bytes.size())))) {
        return QString::fromUtf8(bytes);
    }
    return FromCodePage(bytes, 1251); // not UTF-8: the Russian Windows code page
}

// The separator the first line uses most, outside quotes; Excel's own
// first line "sep=X" names it.
QChar separatorOf(const QString& text, qsizetype& start) {
    // With a "sep=" first line, parsing resumes after that line's first line break, or at the end
    // when there is none, and the character right after the equals sign is the separator.
    if (text.startsWith(QLatin1String("sep="), Qt::CaseInsensitive) && text.size() > 4) {
        start = text.indexOf(QLatin1Char('\n'));
        start = start < 0 ? text.size() : start + 1;
        return text.at(4);
    }
    int semicolons = 0;
    int commas = 0;
    int tabs = 0;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (!quoted && (c == QLatin1Char('\n') || c == QLatin1Char('\r'))) {
            break;
        } else if (!quoted) {
            semicolons += c == QLatin1Char(';');
            commas += c == QLatin1Char(',');
            tabs += c == QLatin1Char('\t');
        }
    }
    // Ties go to the semicolon, and a tab needs strictly more hits than the comma; with none of
    // the three, the comma is chosen. For example "a;b,c" counts one of each and gives ";".
    if (semicolons >= commas && semicolons >= tabs && semicolons > 0) {
        return QLatin1Char(';');
    }
    return tabs > commas ? QLatin1Char('\t') : QLatin1Char(',');
}

} // namespace

void ParseCsv(const QByteArray& bytes, SheetBuilder& cells) {
    const QString text = decoded(bytes);
    qsizetype at = 0;
    const QChar separator = separatorOf(text, at);
    quint64 row = 0;
    quint64 column = 0;
    QString field;
    bool quoted = false;
    bool lineHasContent = false;
    const auto endField = [&] {
        cells.setCell(row, column, field);
        field.clear();
        ++column;
    };
    for (; at < text.size(); ++at) {
        const QChar c = text.at(at);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (at + 1 < text.size() && text.at(at + 1) == QLatin1Char('"')) {
                    field += c;
                    ++at;
                } else {
                    quoted = false;
                }
            } else if (c == QLatin1Char('\r')) {
                field += QLatin1Char('\n'); // a line break inside a cell is a LF
                if (at + 1 < text.size() && text.at(at + 1) == QLatin1Char('\n')) {
                    ++at;
                }
            } else {
                field += c;
            }
            continue;
        }
        // A quote opens a quoted field only at the start of a field; elsewhere it is literal, and
        // text after a closing quote is appended, so "ab"c reads abc.
        if (c == QLatin1Char('"') && field.isEmpty()) {
            quoted = true;
            lineHasContent = true;
        } else if (c == separator) {
            endField();
            lineHasContent = true;
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            if (c == QLatin1Char('\r') && at + 1 < text.size() &&
                text.at(at + 1) == QLatin1Char('\n')) {
                ++at;
            }
            // A blank line writes no cell but still advances the row, so rows keep their line
            // numbers; a trailing separator, as in "a;", writes an empty last cell.
            if (lineHasContent || !field.isEmpty()) {
                endField();
            }
            ++row;
            column = 0;
            lineHasContent = false;
        } else {
            field += c;
            lineHasContent = true;
        }
    }
    // Cells of earlier rows are already in the builder when this throws.
    if (quoted) {
        throw WorkbookDefect(QStringLiteral("файл повреждён (кавычка не закрыта)"));
    }
    if (lineHasContent || !field.isEmpty()) {
        endField();
    }
}

void ReadCsvSheet(const QString& path, SheetBuilder& cells) {
    ParseCsv(ReadWholeFile(path), cells);
}
