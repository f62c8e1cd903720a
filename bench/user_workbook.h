#pragma once

#include <QString>

// Writes `folder`/users-ROWS.xlsx: a user sheet as an export makes it, the
// first `columns` user columns (every one by default) with Cyrillic texts and
// phone numbers as numbers. Its path.
QString WriteUserWorkbook(const QString& folder, int rows, int columns = -1);
