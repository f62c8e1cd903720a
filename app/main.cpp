#include "app/main_window.h"
#include "app/russian_translations.h"
#include "config/file_places.h"

#include <QApplication>
#include <csignal>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    // Answered before the window's platform is needed: it works without a display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("kestrane %s\n", KestraneVersion().toUtf8().constData());
        return 0;
    }
    // A controller that drops the connection while a request is written must
    // make the call fail, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrane"));
    InstallRussianQtTranslations(application);
    MainWindow window(SettingsFilePath());
    window.show();
    return QApplication::exec();
}
