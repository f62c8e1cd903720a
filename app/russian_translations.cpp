#include "app/russian_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool InstallRussianQtTranslations(QCoreApplication& application) {
    // The window speaks Russian whatever the desktop's language is; the
    // locale itself (sorting, numbers) stays the user's.
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    auto* translator = new QTranslator(&application);
    if (!translator->load(russian, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
