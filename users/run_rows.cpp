#include "users/run_rows.h"

#include <algorithm>

void VisitRunRows(JobHost& host, RunState& state, Grid grid,
                  const std::function<void(int)>& everyRow,
                  const std::function<void(int)>& rowInRun) {
    const int rowCount = host.rowCount(grid);
    const int inRun = state.runAllRows ? std::max(0, rowCount - 1) : host.selectedRowCount(grid);
    int done = 0;
    for (int row = 1; row < rowCount; ++row) {
        if (everyRow) {
            everyRow(row);
        }
        if (!state.runAllRows && !host.isRowSelected(grid, row)) {
            continue;
        }
        if (state.stopRequested || state.halt != RunHalt::None) {
            state.haltAfterRow(RunHalt::Stopped);
            state.rowsLeft = inRun - done;
            break;
        }
        rowInRun(row);
        host.reportProgress(++done, inRun);
    }
}
