/*
 * Writes a user workbook of rows object rows under a header row of user column headers, taking
 * every user column when columnCount is negative and otherwise the first columnCount of them. The
 * file is named after the row count, and its path is returned.
 */
#include "bench/user_workbook.h"

#include "sheet/column_tables.h"
#include "tests/support/workbook_fixture.h"

QString WriteUserWorkbook(const QString& folder, int rows, int columnCount) {
    const QString path = folder + QStringLiteral("/users-%1.xlsx").arg(rows);
    XlsxFixture workbook(path);
    lxw_worksheet* sheet = workbook.addSheet(nullptr);
    const auto columns = columnCount < 0 ? UserColumns() : UserColumns().first(columnCount);
    for (std::size_t column = 0; column < columns.size(); ++column) {
        worksheet_write_string(sheet, 0, lxw_col_t(column),
                               columns[column].header.toUtf8().constData(), nullptr);
    }
    for (int row = 1; row <= rows; ++row) {
        for (std::size_t column = 0; column < columns.size(); ++column) {
            // Row 2, column 5 gives "Значение 2-5".
            const QByteArray text = QStringLiteral("Значение %1-%2").arg(row).arg(column).toUtf8();
            if (columns[column].attribute == QStringLiteral("telephoneNumber")) {
                // The telephoneNumber column is written as a number rather than text, so the
                // reader meets numeric cells there; row 1 holds 4950000001.
                worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(column), 4950000000.0 + row,
                                       nullptr);
            } else {
                worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(column), text.constData(),
                                       nullptr);
            }
        }
    }
    workbook.close();
    return path;
}
