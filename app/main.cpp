#include "app/main_window.h"
#include "app/russian_translations.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrane"));
    InstallRussianQtTranslations(application);
    MainWindow window(SettingsFileBesideProgram());
    window.show();
    return QApplication::exec();
}
