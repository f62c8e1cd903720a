#include "sheet/xls_reader.h"

#include "config/system_error_text.h"
#include "sheet/biff_sheet.h"
#include "sheet/compound_file.h"
#include "sheet/workbook_error.h"

#include <QFile>

namespace {

QByteArray wholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw WorkbookDefect(
            QStringLiteral("файл не открывается: %1").arg(SystemErrorText(file.errorString())));
    }
    try {
        return file.readAll();
    } catch (const std::bad_alloc&) {
        throw WorkbookDefect(QStringLiteral("не хватает памяти для чтения файла"));
    }
}

} // namespace

void ReadXlsActiveSheet(const QString& path, SheetBuilder& cells) {
    const QByteArray file = wholeFile(path);
    // Excel 97 and later name the stream Workbook, Excel 5 and 95 Book; some
    // writers give either version either name.
    for (const QString& name : {QStringLiteral("Workbook"), QStringLiteral("Book")}) {
        const std::optional<QByteArray> workbook = CompoundFileStream(file, name);
        if (workbook && ReadBiffActiveSheet(*workbook, cells)) {
            return;
        }
    }
    throw WorkbookDefect(QStringLiteral("это не книга Excel (в файле нет листов Excel 5–2003)"));
}
