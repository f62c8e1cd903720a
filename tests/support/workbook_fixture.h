#pragma once

#include <QString>
#include <QStringList>
#include <vector>
#include <xlsxwriter.h>

// Writes .xlsx fixtures with libxlsxwriter; the file is complete once
// close() ran or the fixture is destroyed.
class XlsxFixture {
public:
    explicit XlsxFixture(const QString& path);
    XlsxFixture(const XlsxFixture&) = delete;
    XlsxFixture& operator=(const XlsxFixture&) = delete;
    ~XlsxFixture();

    lxw_worksheet* addSheet(const char* name);
    lxw_format* numberFormat(const char* code);
    void writeRows(lxw_worksheet* sheet, const std::vector<QStringList>& rows);
    void close();

private:
    lxw_workbook* workbook_;
};

// A workbook of one sheet whose cells are the given texts (empty texts are left blank).
void WriteWorkbook(const QString& path, const std::vector<QStringList>& rows);
