#include "bench/user_workbook.h"
#include "sheet/sheet_model.h"
#include "sheet/workbook_parser.h"
#include "sheet/workbook_reader.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Reads a generated user workbook of state.range(0) rows with `read` into a sheet model.
template <SheetRows (*read)(const QString&)> void ReadInto(benchmark::State& state) {
    QTemporaryDir folder;
    const QString path = WriteUserWorkbook(folder.path(), static_cast<int>(state.range(0)));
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

SheetRows parseWithoutPassword(const QString& path) {
    return ParseWorkbook(path);
}

// The parsing alone, in this process: what the child's isolation costs on top.
void ParseUserWorkbookInProcess(benchmark::State& state) {
    ReadInto<parseWithoutPassword>(state);
}

} // namespace

BENCHMARK(ReadUserWorkbook)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ParseUserWorkbookInProcess)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK_MAIN();
