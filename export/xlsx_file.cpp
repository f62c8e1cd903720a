/*
 * Wraps a libxlsxwriter workbook so that it is written into a hidden, randomly named ".part" file
 * beside the target, which only commit renames onto the target. If commit is not reached, the
 * destructor closes the workbook and removes the part file, so an exception anywhere leaves the
 * target as it was. Every writer result goes through check, which throws ExportWriteError with a
 * reason from writerReason. Cells are written as text, with literal "_xHHHH_" sequences escaped.
 */
#include "export/xlsx_file.h"

#include "config/system_error_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Excel reads "_xHHHH_" in a cell as an escaped character; text that holds
// such a sequence literally has its underscore escaped, as Excel saves it.
QString escapeLiteralEscapes(const QString& text) {
    // Quick exit for the usual text with no "_x" in it.
    if (!text.contains(QLatin1String("_x"))) {
        return text;
    }
    static const QRegularExpression escape(QStringLiteral("_(x[0-9A-Fa-f]{4}_)"));
    QString escaped = text;
    // Example: "a_x0041_b" becomes "a_x005F_x0041_b", which Excel reads back as the original
    // literal text.
    return escaped.replace(escape, QStringLiteral("_x005F_\\1"));
}

QString temporaryNameBeside(const QString& path) {
    const QFileInfo target(path);
    // Example: "/data/out.xlsx" becomes "/data/.out.xlsx.<hex>.part". It stays in the target's
    // folder, so the final rename is within one file system.
    return target.dir().filePath(QStringLiteral(".%1.%2.part")
                                     .arg(target.fileName())
                                     .arg(QRandomGenerator::system()->generate64(), 0, 16));
}

ExportWriteError notWritten(const QString& path) {
    return ExportWriteError(
        QStringLiteral("Файл «%1» не записан: %2").arg(path, LastSystemErrorText()));
}

// What stopped the writer, in words: the file system's reason where it
// comes from there (a full disk, a folder closed to the user), else the
// writer's own.
QString writerReason(lxw_error result) {
    switch (result) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return SystemErrorText(ENOMEM);
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        // errno is used only for results that can come from the file system. commit zeroes it
        // first, so 0 here means the writer failed on its own.
        return errno != 0 ? LastSystemErrorText() : QStringLiteral("ошибка записи файла");
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
        return QStringLiteral("текст ячейки длиннее 32 767 знаков, которые вмещает ячейка Excel");
    case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE:
        return QStringLiteral("строк или колонок больше, чем вмещает лист Excel");
    default:
        return QStringLiteral("ошибка записи книги (код %1)").arg(int(result));
    }
}

} // namespace

XlsxFile::XlsxFile(const QString& target, bool streamed)
    : target_(target), part_(temporaryNameBeside(target)) {
    // Made here, so that a folder that cannot take it is told in its own words.
    const int made =
        ::open(QFile::encodeName(part_).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (made < 0) {
        throw notWritten(target);
    }
    ::close(made);
    lxw_workbook_options options{};
    options.constant_memory = streamed ? LXW_TRUE : LXW_FALSE;
    workbook_ = workbook_new_opt(QFile::encodeName(part_).constData(), &options);
    if (workbook_ == nullptr) {
        // Removes the empty file that open just made.
        std::remove(QFile::encodeName(part_).constData());
        throw ExportWriteError(QStringLiteral("Файл «%1» не записан").arg(target));
    }
}

XlsxFile::~XlsxFile() {
    // Reached with a workbook only when commit did not run; closing writes the part file, which is
    // then removed.
    if (workbook_ != nullptr) {
        workbook_close(workbook_);
    }
    if (!part_.isEmpty()) {
        std::remove(QFile::encodeName(part_).constData());
    }
}

lxw_worksheet* XlsxFile::addSheet(const QString& name) {
    const QByteArray utf8 = name.toUtf8();
    lxw_worksheet* sheet = workbook_add_worksheet(workbook_, utf8.constData());
    if (sheet == nullptr) {
        throw ExportWriteError(QStringLiteral("Файл «%1» не записан").arg(target_));
    }
    return sheet;
}

lxw_format* XlsxFile::textFormat(bool bold) {
    lxw_format* format = workbook_add_format(workbook_);
    if (bold) {
        format_set_bold(format);
    }
    // "@" is the text number format.
    format_set_num_format(format, "@");
    return format;
}

void XlsxFile::writeRow(lxw_worksheet* sheet, lxw_row_t row, const QStringList& cells,
                        lxw_format* format) {
    for (qsizetype column = 0; column < cells.size(); ++column) {
        // Empty cells are not written at all and stay blank.
        if (!cells[column].isEmpty()) {
            const QByteArray value = escapeLiteralEscapes(cells[column]).toUtf8();
            check(worksheet_write_string(sheet, row, static_cast<lxw_col_t>(column),
                                         value.constData(), format));
        }
    }
}

void XlsxFile::check(lxw_error result) const {
    if (result != LXW_NO_ERROR) {
        throw ExportWriteError(
            QStringLiteral("Файл «%1» не записан: %2").arg(target_, writerReason(result)));
    }
}

void XlsxFile::commit() {
    errno = 0; // so that a failure of the writer's own tells no stale reason
    const lxw_error closed = workbook_close(workbook_);
    // Cleared before check may throw, so the destructor never closes the workbook a second time;
    // part_ is still set, so the part file is removed.
    workbook_ = nullptr;
    check(closed);
    if (std::rename(QFile::encodeName(part_).constData(), QFile::encodeName(target_).constData()) !=
        0) {
        throw notWritten(target_);
    }
    // Cleared so the destructor no longer removes anything by that name.
    part_.clear();
}
