/*
 * Wraps a libxlsxwriter workbook. The constructor opens it at the path and throws when it cannot;
 * sheets and number formats come from that workbook; close() writes the file once and throws when
 * writing fails.
 */
#include "tests/support/workbook_fixture.h"

#include <QFile>
#include <stdexcept>

XlsxFixture::XlsxFixture(const QString& path)
    : workbook_(workbook_new(QFile::encodeName(path).constData())) {
    if (workbook_ == nullptr) {
        throw std::runtime_error("cannot create " + path.toStdString());
    }
}

XlsxFixture::~XlsxFixture() {
    close();
}

lxw_worksheet* XlsxFixture::addSheet(const char* name) {
    // A null name leaves the sheet's name to the library's default.
    return workbook_add_worksheet(workbook_, name);
}

lxw_format* XlsxFixture::numberFormat(const char* code) {
    lxw_format* format = workbook_add_format(workbook_);
    format_set_num_format(format, code);
    return format;
}

void XlsxFixture::writeRows(lxw_worksheet* sheet, const std::vector<QStringList>& rows) {
    for (std::size_t row = 0; row < rows.size(); ++row) {
        for (qsizetype column = 0; column < rows[row].size(); ++column) {
            const QByteArray text = rows[row][column].toUtf8();
            // Empty texts are skipped, so the cell stays blank instead of holding an empty string.
            if (!text.isEmpty()) {
                worksheet_write_string(sheet, static_cast<lxw_row_t>(row),
                                       static_cast<lxw_col_t>(column), text.constData(), nullptr);
            }
        }
    }
}

void XlsxFixture::close() {
    if (workbook_ != nullptr) {
        const lxw_error closed = workbook_close(workbook_);
        // Cleared before the check, so the destructor does not try to close a workbook that failed
        // to close.
        workbook_ = nullptr;
        if (closed != LXW_NO_ERROR) {
            throw std::runtime_error(std::string("workbook not written: ") + lxw_strerror(closed));
        }
    }
}

void WriteWorkbook(const QString& path, const std::vector<QStringList>& rows) {
    XlsxFixture workbook(path);
    workbook.writeRows(workbook.addSheet(nullptr), rows);
    // Closed here rather than in the destructor, so a write failure reaches the caller as an
    // exception instead of being thrown from a noexcept destructor.
    workbook.close();
}
