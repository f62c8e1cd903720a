/*
 * Writes an ExportedSheet as a streamed one-sheet workbook. longestLines measures each column's
 * widest line over the headers and all rows, and those widths are set with the text format. Then
 * the bold header goes in row 0 and one row per object below it, with an autofilter over the
 * written block and the header frozen. commit puts the file at `path`.
 */
#include "export/export_workbook.h"

#include "export/xlsx_file.h"

#include <algorithm>

namespace {

constexpr double NarrowestColumn = 8;
constexpr double WidestColumn = 60;

// Characters of the longest line a column shows.
std::vector<qsizetype> longestLines(const ExportedSheet& sheet) {
    std::vector<qsizetype> longest(sheet.headers.size(), 0);
    auto measure = [&](const QStringList& cells) {
        for (qsizetype column = 0; column < cells.size() && column < sheet.headers.size();
             ++column) {
            // A multi-line cell counts by its longest line, so "a\nbcd" measures 3.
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

} // namespace

void WriteExportWorkbook(const QString& path, const ExportedSheet& sheet,
                         const QString& sheetName) {
    XlsxFile file(path, true);
    lxw_worksheet* worksheet = file.addSheet(sheetName);
    lxw_format* header = file.textFormat(true);
    lxw_format* text = file.textFormat(false);
    const std::vector<qsizetype> longest = longestLines(sheet);
    for (std::size_t column = 0; column < longest.size(); ++column) {
        // Example: a longest line of 10 gives 10 * 1.1 + 2 = 13. A line of 3 gives 5.3, raised to
        // 8, and one of 100 gives 112, cut to 60.
        const double width = std::clamp(longest[column] * 1.1 + 2, NarrowestColumn, WidestColumn);
        file.check(worksheet_set_column(worksheet, column, column, width, text));
    }
    file.writeRow(worksheet, 0, sheet.headers, header);
    lxw_row_t row = 1;
    for (const ExportedRow& object : sheet.rows) {
        file.writeRow(worksheet, row++, object.cells, text);
    }
    const auto lastColumn =
        static_cast<lxw_col_t>(std::max<qsizetype>(sheet.headers.size(), 1) - 1);
    // row - 1 is the last row written; with no objects the filter covers only the header row.
    file.check(worksheet_autofilter(worksheet, 0, 0, row - 1, lastColumn));
    worksheet_freeze_panes(worksheet, 1, 0);
    file.commit();
}
