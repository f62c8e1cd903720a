#include "export/export_workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <xlsxwriter.h>

namespace {

constexpr double NarrowestColumn = 8;
constexpr double WidestColumn = 60;

// Characters of the longest line a column shows.
std::vector<qsizetype> longestLines(const ExportedSheet& sheet) {
    std::vector<qsizetype> longest(sheet.headers.size(), 0);
    auto measure = [&](const QStringList& cells) {
        for (qsizetype column = 0; column < cells.size() && column < sheet.headers.size();
             ++column) {
            for (const QStringView line : QStringView(cells[column]).split(QLatin1Char('\n'))) {
                longest[column] = std::max(longest[column], line.size());
            }
        }
    };
    measure(sheet.headers);
    for (const ExportedRow& row : sheet.rows) {
        measure(row.cells);
    }
    return longest;
}

// Excel reads "_xHHHH_" in a cell as an escaped character; text that holds
// such a sequence literally has its underscore escaped, as Excel saves it.
QString escapeLiteralEscapes(const QString& text) {
    if (!text.contains(QLatin1String("_x"))) {
        return text;
    }
    static const QRegularExpression escape(QStringLiteral("_(x[0-9A-Fa-f]{4}_)"));
    QString escaped = text;
    return escaped.replace(escape, QStringLiteral("_x005F_\\1"));
}

class XlsxWriter {
public:
    explicit XlsxWriter(const QString& path) : path_(path) {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE; // rows go to disk as they are written
        workbook_ = workbook_new_opt(QFile::encodeName(path).constData(), &options);
        if (workbook_ == nullptr) {
            throw ExportWriteError(QStringLiteral("Файл «%1» не создаётся").arg(path));
        }
    }
    ~XlsxWriter() {
        if (workbook_ != nullptr) {
            workbook_close(workbook_);
            std::remove(QFile::encodeName(path_).constData());
        }
    }

    void write(const ExportedSheet& sheet, const QString& sheetName) {
        const QByteArray name = sheetName.toUtf8();
        lxw_worksheet* worksheet = workbook_add_worksheet(workbook_, name.constData());
        lxw_format* header = workbook_add_format(workbook_);
        format_set_bold(header);
        format_set_num_format(header, "@");
        lxw_format* text = workbook_add_format(workbook_);
        format_set_num_format(text, "@"); // a postal code 01234 stays text when edited
        const std::vector<qsizetype> longest = longestLines(sheet);
        for (std::size_t column = 0; column < longest.size(); ++column) {
            const double width =
                std::clamp(longest[column] * 1.1 + 2, NarrowestColumn, WidestColumn);
            check(worksheet_set_column(worksheet, column, column, width, text));
        }
        writeRow(worksheet, 0, sheet.headers, header);
        lxw_row_t row = 1;
        for (const ExportedRow& object : sheet.rows) {
            writeRow(worksheet, row++, object.cells, text);
        }
        const auto lastColumn =
            static_cast<lxw_col_t>(std::max<qsizetype>(sheet.headers.size(), 1) - 1);
        check(worksheet_autofilter(worksheet, 0, 0, row - 1, lastColumn));
        worksheet_freeze_panes(worksheet, 1, 0);
    }

    void close() {
        const lxw_error closed = workbook_close(workbook_);
        workbook_ = nullptr;
        if (closed != LXW_NO_ERROR) {
            std::remove(QFile::encodeName(path_).constData());
            throw ExportWriteError(QStringLiteral("Файл «%1» не записан: %2")
                                       .arg(path_, QString::fromUtf8(lxw_strerror(closed))));
        }
    }

private:
    void writeRow(lxw_worksheet* worksheet, lxw_row_t row, const QStringList& cells,
                  lxw_format* format) {
        for (qsizetype column = 0; column < cells.size(); ++column) {
            if (!cells[column].isEmpty()) {
                const QByteArray value = escapeLiteralEscapes(cells[column]).toUtf8();
                check(worksheet_write_string(worksheet, row, static_cast<lxw_col_t>(column),
                                             value.constData(), format));
            }
        }
    }

    void check(lxw_error result) const {
        if (result != LXW_NO_ERROR) {
            throw ExportWriteError(QStringLiteral("Файл «%1» не записан: %2")
                                       .arg(path_, QString::fromUtf8(lxw_strerror(result))));
        }
    }

    QString path_;
    lxw_workbook* workbook_ = nullptr;
};

QString temporaryNameBeside(const QString& path) {
    const QFileInfo target(path);
    return target.dir().filePath(QStringLiteral(".%1.%2.part")
                                     .arg(target.fileName())
                                     .arg(QRandomGenerator::system()->generate64(), 0, 16));
}

} // namespace

void WriteExportWorkbook(const QString& path, const ExportedSheet& sheet,
                         const QString& sheetName) {
    const QString written = temporaryNameBeside(path);
    XlsxWriter writer(written);
    writer.write(sheet, sheetName);
    writer.close();
    if (std::rename(QFile::encodeName(written).constData(), QFile::encodeName(path).constData()) !=
        0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        std::remove(QFile::encodeName(written).constData());
        throw ExportWriteError(QStringLiteral("Файл «%1» не записан: %2").arg(path, reason));
    }
}
