#pragma once

class QCoreApplication;

// Makes Qt's own texts Russian, as the rest of the window is: the buttons of
// message boxes, the file dialog, the context menus of edit fields. Returns
// whether Qt's Russian translations were found (Debian's qt6-translations-l10n).
bool InstallRussianQtTranslations(QCoreApplication& application);
