// The same cells saved by the writers people use read as the same texts, the
// texts the spreadsheet shows. The LibreOffice files are made by
// tests/fixtures/formats/make_formats_workbooks.py.
#include "sheet/workbook_reader.h"
#include "tests/support/qt_printing.h"
#include "tests/support/workbook_fixture.h"
#include "tests/support/zip_fixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

// Column A names the case, column B holds the cell under test.
const std::map<QString, QString> Expected = {
    {QStringLiteral("zeros5"), QStringLiteral("01234")},
    {QStringLiteral("zeros4"), QStringLiteral("0007")},
    {QStringLiteral("zeros6"), QStringLiteral("012345")},
    {QStringLiteral("number as text format"), QStringLiteral("42")},
    {QStringLiteral("text of digits"), QStringLiteral("00123")},
    {QStringLiteral("percent"), QStringLiteral("13%")},
    {QStringLiteral("percent2"), QStringLiteral("12.50%")},
    {QStringLiteral("date"), QStringLiteral("05.03.2024")},
    {QStringLiteral("time"), QStringLiteral("08:30:15")},
    {QStringLiteral("datetime"), QStringLiteral("31.12.1999 23:59:00")},
    {QStringLiteral("general"), QStringLiteral("1234567")},
    {QStringLiteral("fraction"), QStringLiteral("0.1")},
    {QStringLiteral("big"), QStringLiteral("1234567890123450000")},
    {QStringLiteral("true"), QStringLiteral("TRUE")},
    {QStringLiteral("false"), QStringLiteral("FALSE")},
    {QStringLiteral("formula number"), QStringLiteral("2468")},
    {QStringLiteral("formula text"), QStringLiteral("ab")},
    {QStringLiteral("formula true"), QStringLiteral("TRUE")},
    {QStringLiteral("formula error"), QStringLiteral("#DIV/0!")},
    {QStringLiteral("formula empty"), QString()},
    {QStringLiteral("two lines"), QStringLiteral("строка\nв две")},
    {QStringLiteral("escape look-alike"), QStringLiteral("_x0041_")},
    {QStringLiteral("carriage return"), QStringLiteral("ул. Ленина\r\nд. 1")},
    {QStringLiteral("leap day that never was"), QStringLiteral("29.02.1900")},
};

// Every row's cell reads as expected; returns the labels seen.
QStringList checkRows(const SheetRows& rows, const QString& file) {
    // Collects the labels that matched so that callers can count them; a label appearing twice is
    // counted twice.
    QStringList seen;
    for (const QStringList& row : rows) {
        // QStringList::value returns an empty string for a row with no cells, so an empty row
        // takes the unknown-row path instead of indexing out of range.
        const auto expected = Expected.find(row.value(0));
        if (expected == Expected.end()) {
            ADD_FAILURE() << file.toStdString() << ": unknown row " << row.value(0).toStdString();
            continue;
        }
        EXPECT_EQ(row.value(1), expected->second)
            << file.toStdString() << ": " << expected->first.toStdString();
        seen << expected->first;
    }
    return seen;
}

// The same cells as libxlsxwriter writes them, its second sheet active.
void writeWithLibxlsxwriter(const QString& path) {
    // The first sheet holds one row that matches no label, so reading it instead of the active
    // sheet fails as an unknown row.
    XlsxFixture workbook(path);
    workbook.writeRows(workbook.addSheet("Первый"), {{QStringLiteral("не этот лист")}});
    lxw_worksheet* sheet = workbook.addSheet("Ячейки");
    int row = 0;
    // Writes the label in column A and returns that row's index before advancing, so each case
    // writes its value beside its own label.
    const auto label = [&](const char* text) {
        worksheet_write_string(sheet, row, 0, text, nullptr);
        return row++;
    };
    const auto number = [&](const char* text, double value, const char* format) {
        const int at = label(text);
        // A null format leaves the number in the default format, as the general, fraction and big
        // cases need.
        worksheet_write_number(sheet, at, 1, value,
                               format ? workbook.numberFormat(format) : nullptr);
    };
    number("zeros5", 1234, "00000");
    number("zeros4", 7, "0000");
    number("zeros6", 12345, "000000");
    number("number as text format", 42, "@");
    worksheet_write_string(sheet, label("text of digits"), 1, "00123", nullptr);
    // 0.125 under a whole-percent format is 12.5%, which is expected to show rounded up as 13%.
    number("percent", 0.125, "0%");
    number("percent2", 0.125, "0.00%");
    number("date", 45356, "dd.mm.yyyy");
    // A time is a fraction of a day: 30615 seconds is 8×3600 + 30×60 + 15, so the cell reads
    // 08:30:15.
    number("time", 30615.0 / 86400, "hh:mm:ss");
    // 1439 of the 1440 minutes in a day is 23:59, added to the serial expected to show as
    // 31.12.1999.
    number("datetime", 36525 + 1439.0 / 1440, "dd.mm.yyyy hh:mm:ss");
    number("general", 1234567, nullptr);
    number("fraction", 0.1, nullptr);
    number("big", 1234567890123450000.0, nullptr);
    // Serial 60 is the 29 February 1900 that the 1900 date system counts although the year had no
    // such day; the reader must show it as the spreadsheet does.
    number("leap day that never was", 60, "dd.mm.yyyy");
    worksheet_write_boolean(sheet, label("true"), 1, 1, nullptr);
    worksheet_write_boolean(sheet, label("false"), 1, 0, nullptr);
    worksheet_write_formula_num(sheet, label("formula number"), 1, "=1234*2", nullptr, 2468);
    worksheet_write_formula_str(sheet, label("formula text"), 1, "=\"a\"&\"b\"", nullptr, "ab");
    worksheet_write_string(sheet, label("two lines"), 1, "строка\nв две", nullptr);
    worksheet_write_string(sheet, label("carriage return"), 1, "ул. Ленина\r\nд. 1", nullptr);
    // Makes the second sheet the active one, so the reader must follow the active sheet rather
    // than take the first.
    worksheet_activate(sheet);
    workbook.close();
}

} // namespace

TEST(Writers, TheSameCellsReadTheSameWhoeverSavedThem) {
    // Both LibreOffice files hold the same cells, with the second sheet active.
    const QStringList fromLibreOffice = {QStringLiteral("formats.xlsx"),
                                         QStringLiteral("formats.xls")};
    for (const QString& name : fromLibreOffice) {
        const QStringList seen =
            checkRows(ReadWorkbook(QStringLiteral(KESTRANE_FIXTURES "/formats/") + name), name);
        // 22 labels found confirms the active sheet was read; the first sheet would yield none.
        EXPECT_EQ(seen.size(), 22) << name.toStdString() << ": the active sheet, not the first";
    }
    QTemporaryDir folder;
    const QString written = folder.filePath(QStringLiteral("libxlsxwriter.xlsx"));
    writeWithLibxlsxwriter(written);
    // Only 20 of the 24 cases are written here; formula true, formula error, formula empty and the
    // escape look-alike are not written.
    EXPECT_EQ(checkRows(ReadWorkbook(written), written).size(), 20);

    // The same cells as an OpenDocument spreadsheet: LibreOffice's own
    // content, its view naming the second sheet as the one in front.
    QFile flat(QStringLiteral(KESTRANE_FIXTURES "/formats/formats.fods"));
    ASSERT_TRUE(flat.open(QIODevice::ReadOnly));
    const QString ods = folder.filePath(QStringLiteral("formats.ods"));
    // The entries are written in order with mimetype first, as OpenDocument packages place it;
    // settings.xml names the sheet to show, since the content alone names none.
    WriteStoredZip(
        ods, {{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet"},
              {QStringLiteral("content.xml"), flat.readAll()},
              {QStringLiteral("settings.xml"),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-settings "
               "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
               "xmlns:config=\"urn:oasis:names:tc:opendocument:xmlns:config:1.0\"><office:settings>"
               "<config:config-item-set config:name=\"ooo:view-settings\"><config:config-item-map-"
               "indexed config:name=\"Views\"><config:config-item-map-entry><config:config-item "
               "config:name=\"ActiveTable\" config:type=\"string\">Ячейки</config:config-item>"
               "</config:config-item-map-entry></config:config-item-map-indexed>"
               "</config:config-item-set></office:settings></office:document-settings>"}});
    EXPECT_EQ(checkRows(ReadWorkbook(ods), ods).size(), 22);

    // And as the flat file itself, its view's sheet named in it.
    flat.seek(0);
    // The earlier readAll left the position at the end; the seek above rewinds it so the whole
    // file is read again.
    QByteArray fods = flat.readAll();
    // The settings block goes just before the body, where a flat document keeps it, naming the
    // same active sheet as the zipped package's settings.
    fods.replace("<office:body>",
                 "<office:settings><config:config-item-set config:name=\"ooo:view-settings\">"
                 "<config:config-item config:name=\"ActiveTable\" config:type=\"string\">Ячейки"
                 "</config:config-item></config:config-item-set></office:settings><office:body>");
    const QString flatFile = folder.filePath(QStringLiteral("formats.fods"));
    QFile flatOut(flatFile);
    ASSERT_TRUE(flatOut.open(QIODevice::WriteOnly));
    flatOut.write(fods);
    // Closing flushes the bytes to disk before the reader opens the same path.
    flatOut.close();
    EXPECT_EQ(checkRows(ReadWorkbook(flatFile), flatFile).size(), 22);
}

TEST(Writers, FormulasSavedWithoutValuesAreToldAndTheRestLoads) {
    QStringList notices;
    const SheetRows rows = ReadWorkbook(
        QStringLiteral(KESTRANE_FIXTURES "/formats/formula-without-values.xlsx"), notices);
    // Rows load even when formulas have no saved values; a failed load would not give 22 rows.
    ASSERT_EQ(rows.size(), 22u);
    EXPECT_EQ(rows[0].value(1), QStringLiteral("01234"));
    // Row index 15 is spreadsheet row 16, the first of the cells B16 to B20 listed in the notice,
    // and it loads empty.
    EXPECT_EQ(rows[15].value(1), QString());
    // Exactly one notice is expected, naming all five cells together instead of one notice per
    // cell.
    EXPECT_EQ(notices,
              QStringList{QStringLiteral(
                  "На листе «Ячейки» у ячеек с формулами нет сохранённых значений, они загружены "
                  "пустыми: B16, B17, B18, B19, B20. Откройте книгу в Excel или LibreOffice, "
                  "пересчитайте её и сохраните, затем загрузите снова.")});
}
