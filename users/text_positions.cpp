/*
 * Maps 1-based positions onto QString's 0-based search and slicing.
 */
#include "users/text_positions.h"

qsizetype PositionOf(const QString& needle, const QString& text) {
    if (needle.isEmpty()) {
        return 0;
    }
    // indexOf gives -1 when absent, so the result is 0; "b" in "abc" gives 2.
    return text.indexOf(needle) + 1;
}

QString SubstringFrom(const QString& text, qsizetype position, qsizetype count) {
    if (count < 1) {
        return {};
    }
    const qsizetype start = position < 1 ? 0 : position - 1;
    if (start >= text.size()) {
        return {};
    }
    return text.mid(start, count);
}
