#include "sheet/xls_reader.h"

#include "config/system_error_text.h"
#include "sheet/biff8_sheet.h"
#include "sheet/cell_text.h"
#include "sheet/compound_file.h"
#include "sheet/workbook_error.h"

#include <QDate>
#include <QFile>
#include <freexl.h>

namespace {

class XlsHandle {
public:
    explicit XlsHandle(const QString& path) {
        const int opened = freexl_open(QFile::encodeName(path).constData(), &handle_);
        if (opened != FREEXL_OK) {
            handle_ = nullptr;
            throw WorkbookDefect(causeOf(opened));
        }
    }
    XlsHandle(const XlsHandle&) = delete;
    XlsHandle& operator=(const XlsHandle&) = delete;
    ~XlsHandle() {
        if (handle_ != nullptr) {
            freexl_close(handle_);
        }
    }
    const void* get() const { return handle_; }

    static QString causeOf(int error) {
        switch (error) {
        case FREEXL_FILE_NOT_FOUND:
            return QStringLiteral("файл не найден или не открывается");
        case FREEXL_INSUFFICIENT_MEMORY:
            return QStringLiteral("не хватает памяти для чтения файла");
        case FREEXL_INVALID_CHARACTER:
            return QStringLiteral("в тексте ячеек недопустимые символы");
        default:
            return QStringLiteral("файл повреждён или это не книга Excel (код FreeXL %1)")
                .arg(error);
        }
    }

private:
    const void* handle_ = nullptr;
};

unsigned int infoOf(const XlsHandle& workbook, unsigned short what) {
    unsigned int value = 0;
    freexl_get_info(workbook.get(), what, &value);
    return value;
}

// FreeXL gives dates as "YYYY-MM-DD" and times as "HH:MM:SS".
QString dateText(const char* text, int type) {
    const QString value = QString::fromUtf8(text);
    if (type == FREEXL_CELL_TIME) {
        return value;
    }
    const QDate date = QDate::fromString(value.left(10), QStringLiteral("yyyy-MM-dd"));
    const QString day =
        date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : value.left(10);
    return type == FREEXL_CELL_DATETIME ? day + QLatin1Char(' ') + value.mid(11) : day;
}

QString cellText(const FreeXL_CellValue& cell) {
    switch (cell.type) {
    case FREEXL_CELL_INT:
        return QString::number(cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return NumberText(cell.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
        if (!IsValidUtf8(cell.value.text_value)) {
            throw WorkbookDefect(QStringLiteral("в тексте ячеек недопустимые символы"));
        }
        return QString::fromUtf8(cell.value.text_value);
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        return dateText(cell.value.text_value, cell.type);
    default:
        return {};
    }
}

// Workbooks older than Excel 97 keep a Book stream of an earlier BIFF
// version: FreeXL reads those, their first sheet.
void readOlderBiff(const QString& path, SheetBuilder& cells) {
    const XlsHandle workbook(path);
    if (infoOf(workbook, FREEXL_BIFF_PASSWORD) == FREEXL_BIFF_OBFUSCATED) {
        throw WorkbookDefect(QStringLiteral("файл защищён паролем"));
    }
    if (infoOf(workbook, FREEXL_BIFF_SHEET_COUNT) == 0 ||
        freexl_select_active_worksheet(workbook.get(), 0) != FREEXL_OK) {
        throw WorkbookDefect(QStringLiteral("в книге нет ни одного листа"));
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_worksheet_dimensions(workbook.get(), &rows, &columns) != FREEXL_OK) {
        throw WorkbookDefect(XlsHandle::causeOf(FREEXL_INVALID_HANDLE));
    }
    for (unsigned int row = 0; row < rows; ++row) {
        for (unsigned short column = 0; column < columns; ++column) {
            FreeXL_CellValue cell;
            const int read = freexl_get_cell_value(workbook.get(), row, column, &cell);
            if (read != FREEXL_OK) {
                throw WorkbookDefect(XlsHandle::causeOf(read));
            }
            cells.setCell(row, column, cellText(cell));
        }
    }
}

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
    // Excel 97 and later name the stream Workbook; some writers name a
    // BIFF8 stream Book, the name of the earlier versions.
    for (const QString& name : {QStringLiteral("Workbook"), QStringLiteral("Book")}) {
        const std::optional<QByteArray> workbook = CompoundFileStream(file, name);
        if (workbook && ReadBiff8ActiveSheet(*workbook, cells)) {
            return;
        }
    }
    readOlderBiff(path, cells);
}
