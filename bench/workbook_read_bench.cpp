#include "sheet/column_tables.h"
#include "sheet/sheet_model.h"
#include "sheet/workbook_parser.h"
#include "sheet/workbook_reader.h"
#include "tests/support/workbook_fixture.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// A user sheet as an export makes it: every known column, Cyrillic texts, phone numbers.
QString writeUserWorkbook(const QString& folder, int rows) {
    const QString path = folder + QStringLiteral("/users-%1.xlsx").arg(rows);
    XlsxFixture workbook(path);
    lxw_worksheet* sheet = workbook.addSheet(nullptr);
    const auto columns = UserColumns();
    for (std::size_t column = 0; column < columns.size(); ++column) {
        worksheet_write_string(sheet, 0, lxw_col_t(column),
                               columns[column].header.toUtf8().constData(), nullptr);
    }
    for (int row = 1; row <= rows; ++row) {
        for (std::size_t column = 0; column < columns.size(); ++column) {
            const QByteArray text = QStringLiteral("Значение %1-%2").arg(row).arg(column).toUtf8();
            if (columns[column].attribute == QStringLiteral("telephoneNumber")) {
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

// Reads a generated user workbook of state.range(0) rows with `read` into a sheet model.
template <SheetRows (*read)(const QString&)> void ReadInto(benchmark::State& state) {
    QTemporaryDir folder;
    const QString path = writeUserWorkbook(folder.path(), static_cast<int>(state.range(0)));
    for (auto _ : state) {
        SheetModel sheet(read(path));
        benchmark::DoNotOptimize(sheet.rowCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The reading as the window and the command line do it: in a child process
// that streams the cells back while it parses.
void ReadUserWorkbook(benchmark::State& state) {
    ReadInto<ReadWorkbook>(state);
}

// The parsing alone, in this process: what the child's isolation costs on top.
void ParseUserWorkbookInProcess(benchmark::State& state) {
    ReadInto<ParseWorkbook>(state);
}

} // namespace

BENCHMARK(ReadUserWorkbook)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ParseUserWorkbookInProcess)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK_MAIN();
