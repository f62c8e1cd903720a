#pragma once

#include <QString>

// The system's reason for a failed file or socket call as a Russian desktop
// shows it, whatever the locale the program runs in; an unknown code is
// named by its number.
QString SystemErrorText(int code);

// The same for the text Qt gives in errorString(), which is the C library's
// text for the call's code; a text that is no such reason is returned as it is.
QString SystemErrorText(const QString& errorString);

// SystemErrorText(errno).
QString LastSystemErrorText();
