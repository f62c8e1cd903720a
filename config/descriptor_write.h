#pragma once

#include <QByteArray>

// Writes all of `bytes` to an open file descriptor, again where a signal
// interrupted the call; false, with errno set, when the file refuses them.
bool WriteWhole(int descriptor, const QByteArray& bytes);
