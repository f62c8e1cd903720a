#include "sheet/csv_reader.h"

#include "config/system_error_text.h"
#include "sheet/cell_text.h"
#include "sheet/workbook_error.h"

#include <QFile>
#include <array>

namespace {

constexpr qint64 LargestFile = qint64(512) << 20;

// The upper half of Windows-1251, the code page of Russian Windows.
constexpr std::array<char16_t, 128> Cp1251 = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457,
    // А to я
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B,
    0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433,
    0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B,
    0x044C, 0x044D, 0x044E, 0x044F};

QString fromUtf16(const QByteArray& bytes, bool little) {
    QString text;
    text.reserve(bytes.size() / 2);
    for (qsizetype at = 2; at + 1 < bytes.size(); at += 2) {
        const auto low = quint8(bytes.at(little ? at : at + 1));
        const auto high = quint8(bytes.at(little ? at + 1 : at));
        text += QChar(char16_t(low | (high << 8)));
    }
    return text;
}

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
    QString text; // not UTF-8: the Russian Windows code page
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto unit = quint8(byte);
        text += QChar(unit < 0x80 ? char16_t(unit) : Cp1251[unit - 0x80]);
    }
    return text;
}

// The separator the first line uses most, outside quotes; Excel's own
// first line "sep=X" names it.
QChar separatorOf(const QString& text, qsizetype& start) {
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
    if (quoted) {
        throw WorkbookDefect(QStringLiteral("файл повреждён (кавычка не закрыта)"));
    }
    if (lineHasContent || !field.isEmpty()) {
        endField();
    }
}

void ReadCsvSheet(const QString& path, SheetBuilder& cells) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw WorkbookDefect(
            QStringLiteral("файл не открывается: %1").arg(SystemErrorText(file.errorString())));
    }
    if (file.size() > LargestFile) {
        throw WorkbookDefect(
            QStringLiteral("файл слишком велик (больше %1 МБ)").arg(LargestFile >> 20));
    }
    ParseCsv(file.readAll(), cells);
}
