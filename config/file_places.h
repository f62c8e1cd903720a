#pragma once

#include <QString>

// Where the files the program keeps live. Beside the executable, as they
// always have, when one is already there or when the program's folder can
// be written (a build, an unpacked copy); otherwise in the user's own
// folders, which an installed program in /usr/bin needs.

// settings.ini: beside the program, or $XDG_CONFIG_HOME/kestrane/ (~/.config/kestrane/).
QString SettingsFilePath();

// passwords.txt: beside the program, or $XDG_DATA_HOME/kestrane/ (~/.local/share/kestrane/).
QString PasswordFilePath();

// The program's version, as CMake's project() states it.
QString KestraneVersion();
