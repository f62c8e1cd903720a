#include "app/main_window.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrane"));
    MainWindow window(SettingsFileBesideProgram());
    window.show();
    return QApplication::exec();
}
