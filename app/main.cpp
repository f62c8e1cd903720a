#include "app/main_window.h"
#include "app/russian_translations.h"
#include "config/file_places.h"

#include <QApplication>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    // Answered before the window's platform is needed: it works without a display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("kestrane %s\n", KestraneVersion().toUtf8().constData());
        return 0;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrane"));
    InstallRussianQtTranslations(application);
    MainWindow window(SettingsFilePath());
    window.show();
    return QApplication::exec();
}
