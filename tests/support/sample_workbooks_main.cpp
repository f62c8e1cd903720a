// Writes the demo's sample workbooks: a small company exported from another
// domain, ready to be restored into the sandbox domain.
//   sample_workbooks FOLDER
#include "tests/support/sample_company.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 2) {
        std::fputs("usage: sample_workbooks FOLDER\n", stderr);
        return 2;
    }
    const QDir folder(arguments[1]);
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder.path()));
        return 1;
    }
    const SampleCompany company =
        SampleCompany::make(QStringLiteral("Компания"), QStringLiteral("DC=old,DC=example,DC=com"));
    company.writeWorkbooks(folder.filePath(QStringLiteral("Пользователи.xlsx")),
                           folder.filePath(QStringLiteral("Группы.xlsx")));
    return 0;
}
