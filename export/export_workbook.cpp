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
#include <fcntl.h>
#include <unistd.h>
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
    // Writes to `written`, which must already exist; errors name `target`.
    XlsxWriter(const QString& written, const QString& target) : path_(target) {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE; // rows go to disk as they are written
        workbook_ = workbook_new_opt(QFile::encodeName(written).constData(), &options);
        if (workbook_ == nullptr) {
            throw ExportWriteError(QStringLiteral("Файл «%1» не записан").arg(target));
        }
    }
    ~XlsxWriter() {
        if (workbook_ != nullptr) {
            workbook_close(workbook_);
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

ExportWriteError notWritten(const QString& path) {
    return ExportWriteError(QStringLiteral("Файл «%1» не записан: %2")
                                .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
}

// The file beside the target that the workbook is written to; removed
// unless it took the target's place.
class PartFile {
public:
    explicit PartFile(const QString& target) : path_(temporaryNameBeside(target)) {
        // Made here, so that a folder that cannot take it is told in its own words.
        const int made = ::open(QFile::encodeName(path_).constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (made < 0) {
            throw notWritten(target);
        }
        ::close(made);
    }
    ~PartFile() {
        if (!path_.isEmpty()) {
            std::remove(QFile::encodeName(path_).constData());
        }
    }
    void moveTo(const QString& target) {
        if (std::rename(QFile::encodeName(path_).constData(),
                        QFile::encodeName(target).constData()) != 0) {
            throw notWritten(target);
        }
        path_.clear();
    }
    const QString& path() const { return path_; }

private:
    QString path_;
};

} // namespace

void WriteExportWorkbook(const QString& path, const ExportedSheet& sheet,
                         const QString& sheetName) {
    PartFile part(path);
    {
        XlsxWriter writer(part.path(), path);
        writer.write(sheet, sheetName);
        writer.close();
    }
    part.moveTo(path);
}
