/*
 * Benchmarks the sheet table model on a generated user sheet of 100 000 object rows. One run reads
 * a 40-row by 26-column screen of display data per iteration, jumping ahead through the rows. The
 * other sorts ascending by a different column each iteration.
 */
#include "app/sheet_grid.h"
#include "sheet/column_tables.h"

#include <benchmark/benchmark.h>

namespace {

// A user sheet of `rows` objects with every known column.
SheetModel userSheet(int rows) {
    SheetRows sheet;
    QStringList headers;
    for (const UserColumn& column : UserColumns()) {
        headers << column.header;
    }
    sheet.push_back(headers);
    for (int row = 1; row <= rows; ++row) {
        QStringList cells;
        for (int column = 0; column < headers.size(); ++column) {
            // Values differ by row and column, so sorts meet varied keys; row 1, column 0 gives
            // "Значение 7919".
            cells << QStringLiteral("Значение %1").arg((row * 7919 + column) % 100003);
        }
        sheet.push_back(cells);
    }
    return SheetModel(std::move(sheet));
}

// What a view asks for while scrolling: one screen of cells at a time.
void ScrollThroughGrid(benchmark::State& state) {
    SheetTableModel model;
    model.setSheet(userSheet(static_cast<int>(state.range(0))));
    int top = 0;
    for (auto _ : state) {
        for (int row = top; row < top + 40; ++row) {
            for (int column = 0; column < 26; ++column) {
                benchmark::DoNotOptimize(model.data(model.index(row, column), Qt::DisplayRole));
            }
        }
        // The top moves 997 rows per iteration and wraps below rowCount - 40, so the 40 rows read
        // from top never pass the model's end.
        top = (top + 997) % (model.rowCount() - 40);
    }
}

void SortGrid(benchmark::State& state) {
    SheetTableModel model;
    model.setSheet(userSheet(static_cast<int>(state.range(0))));
    int column = 0;
    for (auto _ : state) {
        model.sort(column, Qt::AscendingOrder);
        // Each iteration sorts by the next column; with Iterations(3) below, the runs sort columns
        // 0, 1 and 2.
        column = (column + 1) % 26;
    }
}

} // namespace

BENCHMARK(ScrollThroughGrid)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(SortGrid)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
