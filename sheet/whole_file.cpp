/*
 * Reads a file whole into memory. It refuses a file it cannot open or one reported larger than 512
 * MiB, and turns a failed allocation into a WorkbookDefect.
 */
#include "sheet/whole_file.h"

#include "config/system_error_text.h"
#include "sheet/workbook_error.h"

#include <QFile>

QByteArray ReadWholeFile(const QString& path) {
    constexpr qint64 Largest = qint64(512) << 20;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw WorkbookDefect(
            QStringLiteral("файл не открывается: %1").arg(SystemErrorText(file.errorString())));
    }
    if (file.size() > Largest) {
        throw WorkbookDefect(
            QStringLiteral("файл слишком велик (больше %1 МБ)").arg(Largest >> 20));
    }
    try {
        return file.readAll();
    } catch (const std::bad_alloc&) {
        throw WorkbookDefect(QStringLiteral("не хватает памяти для чтения файла"));
    }
}
