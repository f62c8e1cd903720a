#pragma once

#include <QString>

// The text with its control characters written as escapes ("\n", "\r",
// "\0", "\x1B"), so that no cell can end a line of the log or the password
// file early, or forge one of its own.
inline QString WithVisibleControls(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code >= 0x20 && code != 0x7F) {
            shown += c;
        } else if (code == u'\n') {
            shown += QStringLiteral("\\n");
        } else if (code == u'\r') {
            shown += QStringLiteral("\\r");
        } else if (code == u'\t') {
            shown += QStringLiteral("\\t");
        } else {
            shown += QStringLiteral("\\x%1").arg(int(code), 2, 16, QLatin1Char('0'));
        }
    }
    return shown;
}
