#pragma once

#include "users/job_host.h"
#include "users/run_state.h"

#include <functional>

// Walks a grid's data rows as every run does: the row count is read once,
// rows are visited in order, `everyRow` sees each visited row before the row
// filter, `rowInRun` each row that belongs to the run (selected, or all rows
// when the run was started for all). A stop request or a halt ends the walk
// between rows and records how many rows of the run it left; progress is
// reported after each row of the run.
void VisitRunRows(JobHost& host, RunState& state, Grid grid,
                  const std::function<void(int)>& everyRow,
                  const std::function<void(int)>& rowInRun);
