/*
 * Feeds CSV bytes to ParseCsv through a SheetBuilder and checks that every encoding and separator
 * a spreadsheet writes gives the same rows. The quoted field carries a separator, doubled quotes
 * and a line break inside it. A last check confirms that ReadWorkbook loads a .csv file as it
 * loads a workbook.
 */
#include "sheet/csv_reader.h"
#include "sheet/workbook_error.h"
#include "sheet/workbook_reader.h"
#include "tests/support/qt_printing.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// ParseCsv writes the cells into the builder, and take() hands back the rows collected.
SheetRows parsed(const QByteArray& bytes) {
    SheetBuilder cells;
    ParseCsv(bytes, cells);
    return cells.take();
}

QByteArray utf16(const QString& text, bool little) {
    // The byte order mark comes first, FF FE for little-endian and FE FF for big-endian; each
    // QChar then follows as two bytes in that order. Only 16-bit units are written, which covers
    // the letters used here.
    QByteArray bytes = little ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
    for (const QChar c : text) {
        const char low = char(c.unicode() & 0xFF);
        const char high = char(c.unicode() >> 8);
        bytes.append(little ? low : high).append(little ? high : low);
    }
    return bytes;
}

} // namespace

// The files Excel and LibreOffice write as CSV on a Russian desk: the same
// sheet in every encoding and with every separator.
TEST(ParseCsv, EveryEncodingAndSeparatorGivesTheSameSheet) {
    // The fields as a writer quotes them, then joined by each separator.
    const QList<QStringList> written = {
        {QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"), QStringLiteral("Индекс")},
        {QStringLiteral("ivanov"), QStringLiteral("Иванов"), QStringLiteral("00123")},
        {QStringLiteral("petrova"), QStringLiteral("\"Петрова; Анна\""),
         QStringLiteral("\"ул. \"\"Мира\"\"\r\nд. 1\"")}};
    // Each row is joined by the separator and ended with CRLF, so the quoted field's own CRLF sits
    // inside quotes.
    const auto joined = [&written](QChar separator) {
        QString text;
        for (const QStringList& row : written) {
            text += row.join(separator) + QStringLiteral("\r\n");
        }
        return text;
    };
    const QString semicolons = joined(QLatin1Char(';'));
    const QString commas = joined(QLatin1Char(','));
    const QString tabs = joined(QLatin1Char('\t'));
    // The parser strips the outer quotes and turns each doubled quote into one. A CRLF inside a
    // field comes back as a single \n.
    const QList<QStringList> expected = {written[0],
                                         written[1],
                                         {QStringLiteral("petrova"),
                                          QStringLiteral("Петрова; Анна"),
                                          QStringLiteral("ул. \"Мира\"\nд. 1")}};
    QByteArray cp1251;
    for (const QChar c : semicolons) {
        const char16_t unit = c.unicode();
        cp1251 += unit < 0x80 ? char(unit) : char(unit - 0x0410 + 0xC0); // А..я only here
    }
    // Windows-1251 carries no mark, so the parser must tell it apart from UTF-8 by its bytes. The
    // sep= line names the separator and does not become a row.
    const std::pair<const char*, QByteArray> files[] = {
        {"UTF-8", semicolons.toUtf8()},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + semicolons.toUtf8()},
        {"UTF-16 LE", utf16(semicolons, true)},
        {"UTF-16 BE", utf16(semicolons, false)},
        {"Windows-1251", cp1251},
        {"commas", commas.toUtf8()},
        {"tabs", tabs.toUtf8()},
        {"Excel's sep= line", "sep=,\n" + commas.toUtf8()},
    };
    for (const auto& [name, bytes] : files) {
        const SheetRows rows = parsed(bytes);
        // Exactly three rows every time: neither the sep= line nor the field's inner line break
        // adds a row.
        ASSERT_EQ(rows.size(), 3u) << name;
        for (std::size_t row = 0; row < 3; ++row) {
            EXPECT_EQ(rows[row], expected[qsizetype(row)]) << name;
        }
    }
    // A quote that is opened and never closed makes the input a defect rather than a field running
    // to the end.
    EXPECT_THROW(parsed("a;\"open\n"), WorkbookDefect);
}

TEST(ParseCsv, TheRussianCodePageReadsItsOwnLetters) {
    // Ё, ё and № lie outside the А..я run that the test's own encoder covers, so this checks that
    // the code page's other letters are read too.
    const SheetRows rows = parsed(QByteArray("\xA8\xB8\xB9\xC0\xFF", 5));
    EXPECT_EQ(rows.cell(0, 0), QStringLiteral("Ёё№Ая"));
}

// A .csv loads as a workbook does.
TEST(ReadWorkbook, ACsvFileLoadsLikeAWorkbook) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Пользователи.csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\xEF\xBB\xBF\xD0\xA3\xD1\x87\xD0\xB5\xD1\x82\xD0\xBD\xD0\xB0\xD1\x8F "
               "\xD0\xB7\xD0\xB0\xD0\xBF\xD0\xB8\xD1\x81\xD1\x8C;x\r\nivanov;1\r\n");
    file.close();
    // The .csv name routes the file to the CSV parser, and the UTF-8 mark does not end up in the
    // first header.
    const SheetRows rows = ReadWorkbook(path);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], QStringList({QStringLiteral("Учетная запись"), QStringLiteral("x")}));
}
