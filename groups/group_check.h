#pragma once

#include "users/run_check.h"

// Runs the group job over the host's group sheet as a run would, every
// change answered by a DryRun instead of the controller.
RunCheckResult CheckGroupRun(JobHost& host, RunState& state, DirectoryService& directory);
