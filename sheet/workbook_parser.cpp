/*
 * Picks a reader for a workbook by its first bytes and lets that reader fill a SheetBuilder. When
 * the bytes match no known container, it goes by the file name's ending. Every WorkbookDefect
 * raised along the way, by the probing or by a reader, leaves parse as a WorkbookError naming the
 * file. A password defect leaves as a WorkbookPasswordError that keeps whether a password was
 * given. The two ParseWorkbook forms differ only in whether the builder keeps the cells or
 * forwards them to a sink.
 */
#include "sheet/workbook_parser.h"

#include "config/system_error_text.h"
#include "sheet/csv_reader.h"
#include "sheet/ods_reader.h"
#include "sheet/workbook_error.h"
#include "sheet/xls_reader.h"
#include "sheet/xlsx_reader.h"

#include <QDir>
#include <QFile>

namespace {

enum class Container { Zip, Compound, EncryptedPackage, OlderExcel, Unknown };

const QByteArray ZipMagic("PK\x03\x04", 4);
const QByteArray CompoundMagic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

// Office keeps a password-protected .xlsx inside a compound file whose
// directory names an "EncryptedPackage" stream.
bool holdsEncryptedPackage(QFile& file) {
    const QString name = QStringLiteral("EncryptedPackage");
    // Builds the name as UTF-16 bytes in the machine's own byte order, so the directory can be
    // searched for it as raw bytes.
    const QByteArray utf16(reinterpret_cast<const char*>(name.utf16()), name.size() * 2);
    // Reading the head moved the position, so the search starts again from the first byte. A name
    // beyond the first 4 MiB is not seen, and the file is then taken as a plain compound one.
    file.seek(0);
    constexpr qint64 DirectoryWindow = 4 << 20;
    return file.read(DirectoryWindow).contains(utf16);
}

Container containerOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw WorkbookDefect(
            QStringLiteral("файл не открывается: %1").arg(SystemErrorText(file.errorString())));
    }
    if (file.size() == 0) {
        throw WorkbookDefect(QStringLiteral("файл пуст"));
    }
    // A shorter file gives a shorter head: the zip test then fails on length, and the compound
    // test needs all eight bytes.
    const QByteArray head = file.read(8);
    if (head.startsWith(ZipMagic)) {
        return Container::Zip;
    }
    if (head == CompoundMagic) {
        return holdsEncryptedPackage(file) ? Container::EncryptedPackage : Container::Compound;
    }
    // Excel 2 to 4 saved a bare record stream, no container, opening with
    // its BOF record (0x0009, 0x0209 or 0x0409).
    if (head.size() >= 2 && head.at(0) == '\x09' &&
        (head.at(1) == '\x00' || head.at(1) == '\x02' || head.at(1) == '\x04')) {
        return Container::OlderExcel;
    }
    return Container::Unknown;
}

void parse(const QString& path, SheetBuilder& cells, const QString& password) {
    try {
        switch (containerOf(path)) {
        case Container::Zip:
            return ReadXlsxActiveSheet(path, cells);
        case Container::Compound:
            return ReadXlsActiveSheet(path, cells, password);
        case Container::EncryptedPackage:
            return ReadEncryptedXlsx(path, cells, password);
        case Container::OlderExcel:
            throw WorkbookDefect(QStringLiteral(
                "это книга Excel 2, 3 или 4, формата старше Excel 5: откройте её в Excel или "
                "LibreOffice и сохраните как .xlsx"));
        case Container::Unknown:
            break;
        }
        // Extensions are compared ignoring case, so "DATA.CSV" goes to the CSV reader.
        if (path.endsWith(QStringLiteral(".fods"), Qt::CaseInsensitive)) {
            return ReadFlatOdsActiveSheet(path, cells);
        }
        // Separated values carry no mark of their own: the name tells them.
        if (path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) ||
            path.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive)) {
            return ReadCsvSheet(path, cells);
        }
        throw WorkbookDefect(
            QStringLiteral("это не книга Excel (.xlsx, .xlsm или .xls) и не файл CSV (.csv)"));
    } catch (const WorkbookPasswordDefect& defect) {
        throw WorkbookPasswordError(QStringLiteral("Не удалось прочитать файл «%1»: %2")
                                        .arg(QDir::toNativeSeparators(path), defect.cause()),
                                    defect.passwordGiven());
    } catch (const WorkbookDefect& defect) {
        throw WorkbookError(QStringLiteral("Не удалось прочитать файл «%1»: %2")
                                .arg(QDir::toNativeSeparators(path), defect.cause()));
    }
}

} // namespace

SheetRows ParseWorkbook(const QString& path, const QString& password) {
    SheetBuilder cells;
    parse(path, cells, password);
    return cells.take();
}

void ParseWorkbook(const QString& path, CellSink& sink, const QString& password) {
    // With a sink the builder keeps no cells, so nothing is taken.
    SheetBuilder cells(&sink);
    parse(path, cells, password);
}
