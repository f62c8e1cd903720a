/*
 * Walks one grid's data rows for a run, feeding the two callbacks and keeping the halt, the rows
 * left and the rows not done in the run state.
 */
#include "users/run_rows.h"

#include <algorithm>

void VisitRunRows(JobHost& host, RunState& state, Grid grid,
                  const std::function<void(int)>& everyRow,
                  const std::function<void(int)>& rowInRun) {
    const int rowCount = host.rowCount(grid);
    // Row 0 holds the headers, so an all-rows run over 5 grid rows counts 4 rows in the run.
    const int inRun = state.runAllRows ? std::max(0, rowCount - 1) : host.selectedRowCount(grid);
    int done = 0;
    bool halted = false;
    for (int row = 1; row < rowCount; ++row) {
        if (!halted && everyRow) {
            everyRow(row);
        }
        if (!state.runAllRows && !host.isRowSelected(grid, row)) {
            continue;
        }
        // With 10 rows in the run and 3 done, a stop here leaves rowsLeft at 7.
        if (!halted && (state.stopRequested || state.halt != RunHalt::None)) {
            state.haltAfterRow(RunHalt::Stopped);
            state.rowsLeft = inRun - done;
            halted = true;
        }
        if (halted) {
            state.noteRowNotDone(row); // left: named so that it can be run again
            continue;
        }
        // Any failure counter that moved during the row marks the row not done.
        const int failuresBefore = state.rowFailures();
        rowInRun(row);
        if (state.rowFailures() != failuresBefore) {
            state.noteRowNotDone(row);
        }
        host.reportProgress(++done, inRun);
    }
}
