#pragma once

#include <QString>

// String operations with 1-based positions. The OU path rules are stated in
// these terms, and their results (the odd ones included) depend on them.

// Position of the first occurrence of `needle` in `text`, 1-based; 0 when
// absent or when `needle` is empty. Case-sensitive.
qsizetype PositionOf(const QString& needle, const QString& text);

// At most `count` characters of `text` from 1-based `position`: a position
// below 1 counts as 1, a count below 1 gives "", and the result stops at the
// end of the text.
QString SubstringFrom(const QString& text, qsizetype position, qsizetype count);
