#pragma once

#include <QString>

// Files that only their owner may write and that the program trusts: run
// journals. A symbolic link on the way could send what is written, or
// read, to a place another user chose.

// Opens the folder at `path`, making what is missing of it for the user
// alone; no component from the user's home down (or of the whole path, when
// it lies outside the home) may be a symbolic link, and the folder itself
// must be the user's own and writable by nobody else. Returns its
// descriptor, or -1 with `why` set.
int OpenPrivateFolder(const QString& path, QString* why);

// Why the file at `path` cannot be trusted as the user's own: not a
// regular file, reached through a symbolic link (on the way from the home
// or as itself), owned by someone else, writable by group or others, or in
// a folder of which any of that is true. Empty when it can be.
QString UntrustedFileReason(const QString& path);
