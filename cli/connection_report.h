#pragma once

#include "directory/directory_service.h"

#include <QStringList>

// The report of `kestrane-cli connection`, one fact a line: the controller,
// how it was found, those passed over, the transport, who signed in, and the
// naming context.
QStringList ConnectionReportLines(const ConnectionReport& report,
                                  const DirectorySettings& settings);
