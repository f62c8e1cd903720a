#pragma once

#include "export/export_workbook.h"

#include <QString>
#include <QStringList>
#include <xlsxwriter.h>

// An .xlsx workbook being written: into a file beside `target` first, put
// in the target's place by commit(), so that a failure leaves an existing
// file as it was. Every failure is an ExportWriteError naming the target.
class XlsxFile {
public:
    // `streamed` sends rows to disk as they are written (large exports);
    // comments and list validations need the whole sheet kept instead.
    XlsxFile(const QString& target, bool streamed);
    ~XlsxFile();
    XlsxFile(const XlsxFile&) = delete;
    XlsxFile& operator=(const XlsxFile&) = delete;

    lxw_workbook* workbook() const { return workbook_; }
    lxw_worksheet* addSheet(const QString& name);
    // A format whose cells Excel keeps as text (a postal code 01234 stays so when edited).
    lxw_format* textFormat(bool bold);

    // Writes the non-empty `cells` into `row`; "_xHHHH_" sequences are kept literal.
    void writeRow(lxw_worksheet* sheet, lxw_row_t row, const QStringList& cells,
                  lxw_format* format);
    // Throws on any result other than success.
    void check(lxw_error result) const;
    // Closes the workbook and puts it at the target.
    void commit();

private:
    QString target_;
    QString part_;
    lxw_workbook* workbook_ = nullptr;
};
