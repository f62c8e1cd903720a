#include "sheet/xls_reader.h"

#include "sheet/biff_sheet.h"
#include "sheet/compound_file.h"
#include "sheet/whole_file.h"
#include "sheet/workbook_error.h"

void ReadXlsActiveSheet(const QString& path, SheetBuilder& cells, const QString& password) {
    const QByteArray file = ReadWholeFile(path);
    // Excel 97 and later name the stream Workbook, Excel 5 and 95 Book; some
    // writers give either version either name.
    for (const QString& name : {QStringLiteral("Workbook"), QStringLiteral("Book")}) {
        const std::optional<QByteArray> workbook = CompoundFileStream(file, name);
        if (workbook && ReadBiffActiveSheet(*workbook, cells, password)) {
            return;
        }
    }
    throw WorkbookDefect(QStringLiteral("это не книга Excel (в файле нет листов Excel 5–2003)"));
}
