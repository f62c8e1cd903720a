#include "sheet/compound_file.h"
#include "sheet/workbook_error.h"
#include "sheet/workbook_reader.h"
#include "tests/support/compound_fixture.h"
#include "tests/support/encryption_fixture.h"
#include "tests/support/qt_printing.h"
#include "tests/support/workbook_fixture.h"
#include "tests/support/zip_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace {

class WorkbookReaderTest : public ::testing::Test {
protected:
    QString pathOf(const char* name) const { return folder.filePath(QString::fromUtf8(name)); }

    // The error's text; fails the test when the file was read.
    QString errorOf(const QString& path) {
        try {
            ReadWorkbook(path);
        } catch (const WorkbookError& error) {
            return error.message();
        }
        ADD_FAILURE() << "read " << path.toStdString();
        return {};
    }

    // Whether reading `path` with `password` was refused for the password,
    // and whether one was given then; none when the workbook was read.
    static std::optional<bool> passwordRefusal(const QString& path, const QString& password) {
        QStringList notices;
        try {
            ReadWorkbook(path, notices, {password, {}});
        } catch (const WorkbookPasswordError& error) {
            EXPECT_TRUE(error.message().contains(path)) << error.message().toStdString();
            return error.passwordGiven();
        }
        return std::nullopt;
    }

    void writeBytes(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir folder;
};

// The memory the process holds now, in megabytes.
qint64 residentMegabytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * ::sysconf(_SC_PAGESIZE) / (1 << 20);
}

std::vector<QStringList> allRows(const SheetRows& rows) {
    std::vector<QStringList> all;
    for (const QStringList& row : rows) {
        all.push_back(row);
    }
    return all;
}

QString cellOf(const SheetRows& rows, std::size_t row, qsizetype column) {
    return row < rows.size() ? rows[row].value(column) : QStringLiteral("<no row>");
}

} // namespace

TEST_F(WorkbookReaderTest, EveryKindOfCellBecomesItsText) {
    const QString path = pathOf("kinds.xlsx");
    {
        XlsxFixture workbook(path);
        lxw_worksheet* sheet = workbook.addSheet("Лист");
        lxw_format* date = workbook.numberFormat("dd/mm/yyyy");
        lxw_format* time = workbook.numberFormat("hh:mm:ss");
        lxw_format* stamp = workbook.numberFormat("yyyy-mm-dd hh:mm");
        lxw_datetime day = {2024, 3, 5, 0, 0, 0};
        lxw_datetime clock = {0, 0, 0, 8, 30, 15};
        lxw_datetime moment = {1999, 12, 31, 23, 59, 0};
        worksheet_write_string(sheet, 0, 0, "Учетная запись", nullptr);
        worksheet_write_string(sheet, 1, 0, "строка\nв две", nullptr);
        worksheet_write_number(sheet, 1, 1, 1234567, nullptr);
        worksheet_write_number(sheet, 1, 2, 0.1, nullptr);
        worksheet_write_number(sheet, 1, 3, -2.5e-7, nullptr);
        worksheet_write_number(sheet, 1, 4, 1e20, nullptr);
        worksheet_write_boolean(sheet, 1, 5, 1, nullptr);
        worksheet_write_boolean(sheet, 1, 6, 0, nullptr);
        worksheet_write_formula_num(sheet, 1, 7, "=B2*2", nullptr, 2469134);
        worksheet_write_formula_str(sheet, 1, 8, "=\"a\"&\"b\"", nullptr, "ab");
        worksheet_write_datetime(sheet, 1, 9, &day, date);
        worksheet_write_datetime(sheet, 1, 10, &clock, time);
        worksheet_write_datetime(sheet, 1, 11, &moment, stamp);
        worksheet_write_number(sheet, 1, 13, 7, nullptr); // column 12 stays blank
        workbook.close();
    }
    const SheetRows rows = ReadWorkbook(path);
    ASSERT_EQ(rows.size(), 2u);
    const QStringList expected = {QStringLiteral("строка\nв две"),
                                  QStringLiteral("1234567"),
                                  QStringLiteral("0.1"),
                                  QStringLiteral("-2.5e-07"),
                                  QStringLiteral("100000000000000000000"),
                                  QStringLiteral("TRUE"),
                                  QStringLiteral("FALSE"),
                                  QStringLiteral("2469134"),
                                  QStringLiteral("ab"),
                                  QStringLiteral("05.03.2024"),
                                  QStringLiteral("08:30:15"),
                                  QStringLiteral("31.12.1999 23:59:00"),
                                  QString(),
                                  QStringLiteral("7")};
    EXPECT_EQ(rows[1], expected);
    EXPECT_EQ(cellOf(rows, 0, 0), QStringLiteral("Учетная запись"));
}

TEST_F(WorkbookReaderTest, ReadsTheActiveSheetAndKeepsRowPositions) {
    const QString path = pathOf("two sheets.xlsm");
    {
        XlsxFixture workbook(path);
        workbook.writeRows(workbook.addSheet("first"), {{QStringLiteral("not this one")}});
        lxw_worksheet* second = workbook.addSheet("second");
        workbook.writeRows(second,
                           {{QStringLiteral("Учетная запись"), QStringLiteral("Тип группы")},
                            {},
                            {QString(), QStringLiteral("x")}});
        worksheet_activate(second);
        workbook.close();
    }
    const SheetRows rows = ReadWorkbook(path);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0],
              QStringList({QStringLiteral("Учетная запись"), QStringLiteral("Тип группы")}));
    EXPECT_TRUE(rows[1].isEmpty());
    EXPECT_EQ(rows[2], QStringList({QString(), QStringLiteral("x")}));
}

// A long load tells how far it has come, so that the window can show it.
TEST_F(WorkbookReaderTest, ALoadTellsTheRowsReadSoFar) {
    const QString path = pathOf("many.xlsx");
    std::vector<QStringList> rows{{QStringLiteral("Учетная запись")}};
    for (int row = 1; row <= 20000; ++row) {
        rows.push_back({QStringLiteral("user%1").arg(row)});
    }
    WriteWorkbook(path, rows);
    std::vector<std::size_t> told;
    QStringList notices;
    const SheetRows read =
        ReadWorkbook(path, notices, {{}, [&](std::size_t sofar) { told.push_back(sofar); }});
    ASSERT_EQ(read.size(), rows.size());
    ASSERT_FALSE(told.empty());
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_EQ(told.back(), rows.size()); // the last word is the whole sheet
}

TEST_F(WorkbookReaderTest, XlsOfAnotherWriter) {
    const SheetRows rows = ReadWorkbook(QStringLiteral(KESTRANE_FIXTURES "/users.xls"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].first(), QStringLiteral("Учетная запись"));
    EXPECT_EQ(rows[1], QStringList({QStringLiteral("ivanov"), QStringLiteral("Иванов"),
                                    QStringLiteral("1234567"), QStringLiteral("0.25"),
                                    QStringLiteral("05.03.2024"), QStringLiteral("08:30:15")}));
}

// .xls files as some writers make them read like the one they were made
// from: the BIFF8 stream named Book, a FORMAT record a byte short of its
// count, the file ending inside its last sector.
TEST_F(WorkbookReaderTest, XlsAsOtherWritersMakeItReadsTheSame) {
    QFile source(QStringLiteral(KESTRANE_FIXTURES "/users.xls"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray original = source.readAll();
    const SheetRows expected = ReadWorkbook(source.fileName());
    const auto utf16 = [](const char* text) {
        const QString name = QString::fromLatin1(text);
        return QByteArray(reinterpret_cast<const char*>(name.utf16()), name.size() * 2);
    };

    QByteArray book = original;
    const qsizetype entry = book.indexOf(utf16("Workbook"));
    ASSERT_GE(entry, 0);
    book.replace(entry, 18, utf16("Book") + QByteArray(10, '\0'));
    book[entry + 0x40] = 10; // the name's length in bytes, its terminator counted

    QByteArray shortFormat = original;
    const qsizetype code = shortFormat.indexOf(QByteArray("DD.MM.YYYY"));
    ASSERT_GE(code, 3);
    shortFormat[code - 3] = char(shortFormat[code - 3] + 1); // the count says one more

    QByteArray cut = original;
    while (cut.endsWith('\0') && (cut.size() - 1) % 512 != 0) {
        cut.chop(1);
    }
    ASSERT_LT(cut.size(), original.size());

    for (const auto& [name, bytes] :
         {std::pair{"book.xls", book}, std::pair{"format.xls", shortFormat},
          std::pair{"cut.xls", cut}}) {
        writeBytes(pathOf(name), bytes);
        const SheetRows rows = ReadWorkbook(pathOf(name));
        ASSERT_EQ(rows.size(), expected.size()) << name;
        for (std::size_t row = 0; row < rows.size(); ++row) {
            EXPECT_EQ(rows[row], expected[row]) << name;
        }
    }
}

namespace {

QByteArray littleEndian(std::initializer_list<quint16> values) {
    QByteArray bytes;
    for (const quint16 value : values) {
        bytes.append(char(value & 0xFF)).append(char(value >> 8));
    }
    return bytes;
}

// Text in Windows-1251, for the letters these tests use.
QByteArray cp1251(const QString& text) {
    QByteArray bytes;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        bytes += unit < 0x80 ? char(unit) : char(unit - 0x0410 + 0xC0);
    }
    return bytes;
}

// A BIFF5 string: its length in a byte or two, then its bytes.
QByteArray biff5Text(const QString& text, bool longCount) {
    const QByteArray bytes = cp1251(text);
    return (longCount ? littleEndian({quint16(bytes.size())}) : QByteArray(1, char(bytes.size()))) +
           bytes;
}

} // namespace

// An Excel 5/95 workbook, read by the project's own reader: the active
// sheet, its strings in the workbook's code page, a rich-text label and a
// formula's saved string result.
TEST_F(WorkbookReaderTest, Excel95WorkbooksReadTheirActiveSheet) {
    const auto bof = [](quint16 kind) {
        return BiffRecordBytes(0x0809, littleEndian({0x0500, kind, 0, 0}));
    };
    const QByteArray eof = BiffRecordBytes(0x000A, {});
    const auto label = [](quint16 type, quint16 row, quint16 column, const QString& text) {
        return BiffRecordBytes(type, littleEndian({row, column, 0}) + biff5Text(text, true) +
                                         (type == 0x00D6 ? QByteArray(1, '\0') : QByteArray()));
    };
    const QByteArray first = bof(0x0010) + label(0x0204, 0, 0, QStringLiteral("не этот")) + eof;
    double number = 1.5;
    QByteArray formulaResult(8, '\0');
    formulaResult[6] = formulaResult[7] = '\xFF'; // a string, in the STRING record after it
    const QByteArray second =
        bof(0x0010) + label(0x0204, 0, 0, QStringLiteral("Учетная запись")) +
        BiffRecordBytes(0x0203, littleEndian({1, 0, 1}) +
                                    QByteArray(reinterpret_cast<const char*>(&number), 8)) +
        label(0x00D6, 1, 1, QStringLiteral("Иванов")) +
        BiffRecordBytes(0x0006,
                        littleEndian({1, 2, 0}) + formulaResult + littleEndian({0, 0, 0, 0})) +
        BiffRecordBytes(0x0207, biff5Text(QStringLiteral("итог"), true)) + eof;
    const auto boundSheet = [](quint32 offset, const QString& name) {
        return BiffRecordBytes(0x0085, littleEndian({quint16(offset), quint16(offset >> 16)}) +
                                           QByteArray(2, '\0') + biff5Text(name, false));
    };
    const QByteArray globalsHead =
        bof(0x0005) + BiffRecordBytes(0x0042, littleEndian({1251})) +
        BiffRecordBytes(0x003D, littleEndian({0, 0, 0, 0, 0, 1, 0, 1, 0})) +
        BiffRecordBytes(0x041E, littleEndian({164}) + biff5Text(QStringLiteral("0.00"), false)) +
        BiffRecordBytes(0x00E0, littleEndian({0, 0, 0, 0, 0, 0, 0, 0})) +
        BiffRecordBytes(0x00E0, littleEndian({0, 164, 0, 0, 0, 0, 0, 0}));
    const qsizetype globalsSize =
        globalsHead.size() + 2 * boundSheet(0, QStringLiteral("Лист1")).size() + eof.size();
    const QByteArray stream =
        globalsHead + boundSheet(quint32(globalsSize), QStringLiteral("Лист1")) +
        boundSheet(quint32(globalsSize + first.size()), QStringLiteral("Лист2")) + eof + first +
        second;
    const QString path = pathOf("excel95.xls");
    WriteCompoundFile(path, QStringLiteral("Book"), stream);
    const SheetRows rows = ReadWorkbook(path);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], QStringList{QStringLiteral("Учетная запись")});
    EXPECT_EQ(rows[1], QStringList({QStringLiteral("1.50"), QStringLiteral("Иванов"),
                                    QStringLiteral("итог")}));

    // Excel 2 to 4 kept no container: the file says what it is.
    const QString excel3 = pathOf("excel3.xls");
    writeBytes(excel3, BiffRecordBytes(0x0209, littleEndian({0x0300, 0x0010})) + eof);
    EXPECT_TRUE(errorOf(excel3).contains(QStringLiteral("это книга Excel 2, 3 или 4")))
        << errorOf(excel3).toStdString();
}

// A workbook Excel encrypted only to protect its structure or sheets opens
// without asking, as in Excel; one with a password of its own says so.
TEST_F(WorkbookReaderTest, AWorkbookEncryptedWithExcelsOwnPasswordOpensWithoutAsking) {
    const QString plain = pathOf("plain.xlsx");
    WriteWorkbook(plain, {{QStringLiteral("Учетная запись")}, {QStringLiteral("ivanov")}});
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray package = file.readAll();

    const QString protectedBook = pathOf("protected.xlsx");
    WriteEncryptedWorkbook(protectedBook, package, QStringLiteral("VelvetSweatshop"));
    const SheetRows rows = ReadWorkbook(protectedBook);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], QStringList{QStringLiteral("ivanov")});

    // A password of its own: asked for, opened with it, refused with another.
    const QString secret = pathOf("secret.xlsx");
    WriteEncryptedWorkbook(secret, package, QStringLiteral("Пароль-2026"));
    EXPECT_EQ(passwordRefusal(secret, {}), false);
    EXPECT_EQ(passwordRefusal(secret, QStringLiteral("не тот")), true);
    EXPECT_EQ(passwordRefusal(secret, QStringLiteral("Пароль-2026")), std::nullopt);
}

// The same for .xls, in both kinds of RC4 Excel encrypts it with; the
// stream is longer than the 1024 bytes each key encrypts.
TEST_F(WorkbookReaderTest, AnXlsSavedWithAPasswordOpensAsInExcel) {
    const QString source = QStringLiteral(KESTRANE_FIXTURES "/formats/formats.xls");
    const std::vector<QStringList> expected = allRows(ReadWorkbook(source));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::optional<QByteArray> stream =
        CompoundFileStream(file.readAll(), QStringLiteral("Workbook"));
    ASSERT_TRUE(stream && stream->size() > 3 * 1024);

    for (const BiffEncryption kind : {BiffEncryption::Rc4, BiffEncryption::Rc4CryptoApi}) {
        SCOPED_TRACE(kind == BiffEncryption::Rc4 ? "RC4" : "RC4 CryptoAPI");
        const QString protectedBook = pathOf("protected.xls");
        WriteCompoundFile(protectedBook, QStringLiteral("Workbook"),
                          EncryptedBiffStream(*stream, QStringLiteral("VelvetSweatshop"), kind));
        EXPECT_EQ(allRows(ReadWorkbook(protectedBook)), expected);

        const QString secret = pathOf("secret.xls");
        WriteCompoundFile(secret, QStringLiteral("Workbook"),
                          EncryptedBiffStream(*stream, QStringLiteral("Пароль-2026"), kind));
        EXPECT_EQ(passwordRefusal(secret, {}), false);
        EXPECT_EQ(passwordRefusal(secret, QStringLiteral("не тот")), true);
        EXPECT_EQ(passwordRefusal(secret, QStringLiteral("Пароль-2026")), std::nullopt);
        QStringList notices;
        EXPECT_EQ(allRows(ReadWorkbook(secret, notices, {QStringLiteral("Пароль-2026"), {}})),
                  expected);
    }

    // Excel 95's XOR obfuscation is not read: the message says what it is.
    QByteArray obfuscated = *stream;
    obfuscated.insert(4 + quint8(obfuscated[2]),
                      BiffRecordBytes(0x002F, littleEndian({0, 0x1234, 0x5678})));
    const QString old = pathOf("obfuscated.xls");
    WriteCompoundFile(old, QStringLiteral("Workbook"), obfuscated);
    EXPECT_TRUE(errorOf(old).contains(QStringLiteral("маскировка XOR")))
        << errorOf(old).toStdString();
}

TEST_F(WorkbookReaderTest, UnusableFilesNameTheFileAndTheCause) {
    const QString good = pathOf("good.xlsx");
    WriteWorkbook(good, {{QStringLiteral("Учетная запись")}, {QStringLiteral("ivanov")}});
    QFile source(good);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();

    writeBytes(pathOf("empty.xlsx"), {});
    writeBytes(pathOf("text.xlsx"), "Учетная запись;Фамилия\n");
    writeBytes(pathOf("truncated.xlsx"), bytes.left(bytes.size() / 2));
    // Named as an encrypted package is, in a container that holds none.
    QByteArray encrypted("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    encrypted +=
        QByteArray(1000, '\0') + QByteArray("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);
    writeBytes(pathOf("encrypted.xlsx"), encrypted);

    struct Case {
        const char* file;
        const char* cause;
    };
    const Case cases[] = {
        {"missing.xlsx", "файл не открывается: Нет такого файла или каталога"},
        {"empty.xlsx", "файл пуст"},
        {"text.xlsx", "это не книга Excel"},
        {"truncated.xlsx", "файл повреждён"},
        {"encrypted.xlsx", "файл повреждён"},
    };
    for (const Case& c : cases) {
        const QString message = errorOf(pathOf(c.file));
        EXPECT_TRUE(message.contains(pathOf(c.file))) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.cause))) << message.toStdString();
    }
}

TEST_F(WorkbookReaderTest, HostileFilesAreRefusedBeforeTheyCostMemory) {
    // A zip whose directory promises a sheet far larger than any real one.
    const QString bomb = pathOf("bomb.xlsx");
    WriteWorkbook(bomb, {{QStringLiteral("Учетная запись")}});
    QFile file(bomb);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const qsizetype entry = bytes.indexOf(QByteArray("PK\x01\x02", 4));
    ASSERT_GE(entry, 0);
    const char huge[4] = {0, 0, 0, '\x70'}; // 1.8 GB unpacked
    bytes.replace(entry + 24, 4, huge, 4);
    file.seek(0);
    file.write(bytes);
    file.close();
    EXPECT_TRUE(errorOf(bomb).contains(QStringLiteral("слишком большой объём")));

    // Cells spread over a sheet so wide that holding it would take gigabytes.
    const QString wide = pathOf("wide.xlsx");
    {
        XlsxFixture workbook(wide);
        lxw_worksheet* sheet = workbook.addSheet(nullptr);
        for (lxw_row_t row = 0; row < 1500; ++row) {
            worksheet_write_number(sheet, row, 16000, 1, nullptr);
        }
        workbook.close();
    }
    EXPECT_TRUE(errorOf(wide).contains(QStringLiteral("лист слишком велик")));

    const QString badText = pathOf("bad utf-8.xlsx");
    {
        XlsxFixture workbook(badText);
        worksheet_write_string(workbook.addSheet(nullptr), 0, 0, "\xff\xfe broken", nullptr);
        workbook.close();
    }
    EXPECT_TRUE(errorOf(badText).contains(QStringLiteral("не UTF-8")));
}

TEST_F(WorkbookReaderTest, FilesThatCrashedTheLibrariesAreDamagedFilesNotCrashes) {
    // Read in a child process of its own: whatever the parsing libraries do
    // with these, this process goes on and names the file.
    const QDir hostile(QStringLiteral(KESTRANE_FIXTURES "/hostile"));
    const QStringList files =
        hostile.entryList({QStringLiteral("*.xls"), QStringLiteral("*.xlsx")}, QDir::Files);
    ASSERT_EQ(files.size(), 6);
    // Its records are sound: it crashed a library once used for older files,
    // and reads as the user sheet it is, as LibreOffice reads it.
    const QString readable = QStringLiteral("repro_xls_freexl_segv.xls");
    const SheetRows rows = ReadWorkbook(hostile.filePath(readable));
    EXPECT_EQ(cellOf(rows, 1, 8), QStringLiteral("CN=Иванов Иван,OU=Sales,OU=HQ,DC=old,DC=com"));
    for (const QString& name : files) {
        if (name == readable) {
            continue;
        }
        const QString message = errorOf(hostile.filePath(name));
        EXPECT_TRUE(message.startsWith(
            QStringLiteral("Не удалось прочитать файл «%1»: ").arg(hostile.filePath(name))))
            << name.toStdString() << ": " << message.toStdString();
    }
    // A pipe named like a workbook would hold a reader for ever.
    const QString pipe = pathOf("pipe.xlsx");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_TRUE(errorOf(pipe).contains(QStringLiteral("это не обычный файл")));
}

TEST_F(WorkbookReaderTest, FormattedEmptyCellsFarAwayDoNotGrowTheSheet) {
    // Spreadsheets store formatting on empty cells, down to the sheet's last one.
    const QString far = pathOf("far.xlsx");
    {
        XlsxFixture workbook(far);
        lxw_worksheet* sheet = workbook.addSheet(nullptr);
        lxw_format* bold = workbook.numberFormat("0");
        worksheet_write_string(sheet, 0, 0, "Учетная запись", nullptr);
        worksheet_write_string(sheet, 1, 0, "ivanov", nullptr);
        worksheet_write_blank(sheet, 1048575, 16383, bold);
        worksheet_write_blank(sheet, 5, 200, bold);
        workbook.close();
    }
    const SheetRows rows = ReadWorkbook(far);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], QStringList{QStringLiteral("ivanov")});
}

#ifndef __SANITIZE_ADDRESS__ // a sanitizer needs vast address space: no bound then
TEST_F(WorkbookReaderTest, TheReadingChildStaysWithinItsMemory) {
    const QString big = pathOf("big.xlsx");
    {
        XlsxFixture workbook(big);
        lxw_worksheet* sheet = workbook.addSheet(nullptr);
        worksheet_write_string(sheet, 0, 0, "Учетная запись", nullptr);
        for (lxw_row_t row = 1; row <= 40000; ++row) {
            for (lxw_col_t column = 0; column < 23; ++column) {
                const QByteArray text =
                    QStringLiteral("Значение %1-%2").arg(row).arg(column).toUtf8();
                worksheet_write_string(sheet, row, column, text.constData(), nullptr);
            }
        }
        workbook.close();
    }
    qputenv("KESTRANE_READER_MEMORY_MB", "100");
    const QString message = errorOf(big);
    qunsetenv("KESTRANE_READER_MEMORY_MB");
    EXPECT_TRUE(message.contains(QStringLiteral("не хватает памяти"))) << message.toStdString();
    EXPECT_EQ(ReadWorkbook(big).size(), 40001u); // within the usual bound
}
#endif

// A small file must not cost the reader's parent more than its text: a long
// string of the workbook's table shared by many cells is held once, a cell
// longer than Excel's is refused by its reference, and so is a sheet whose
// text, counted so, is beyond any real one.
TEST_F(WorkbookReaderTest, ASmallFileCannotAmplifyIntoTheReadersMemory) {
    const QString shared = pathOf("shared.xlsx");
    const QString text(30000, QLatin1Char('x'));
    constexpr int Cells = 20000; // 2.4 GB if each cell held its own copy
    {
        XlsxFixture workbook(shared);
        lxw_worksheet* sheet = workbook.addSheet(nullptr);
        const QByteArray utf8 = text.toUtf8();
        const QByteArray other = QString(30000, QLatin1Char('o')).toUtf8();
        for (lxw_row_t row = 0; row < Cells; ++row) {
            worksheet_write_string(sheet, row, 0, utf8.constData(), nullptr);
            worksheet_write_string(sheet, row, 1, other.constData(), nullptr);
        }
        workbook.close();
    }
    const qint64 before = residentMegabytes();
    const SheetRows rows = ReadWorkbook(shared);
    EXPECT_LT(residentMegabytes() - before, 200);
    ASSERT_EQ(rows.size(), std::size_t(Cells));
    EXPECT_EQ(rows.cell(Cells - 1, 0), text);

    const QString tooLong = pathOf("too long.xlsx");
    WriteStoredZip(tooLong, XlsxParts("<row r=\"3\"><c r=\"B3\" t=\"inlineStr\"><is><t>" +
                                      QByteArray(40000, 'y') + "</t></is></c></row>"));
    EXPECT_TRUE(errorOf(tooLong).contains(
        QStringLiteral("в ячейке B3 больше 32 767 знаков — столько ячейка Excel не вмещает")))
        << errorOf(tooLong).toStdString();
}

// Counting and bounds as the reader's child and its parent apply them.
TEST(SheetBuilder, TextBeyondAnyRealSheetAndCellsWrittenAgainAreRefused) {
    struct Discard : CellSink {
        void cell(quint64, quint64, const QString&) override {}
        void notice(const QString&) override {}
    } discard;
    SheetBuilder counted(&discard);
    const QString cell(SheetRows::LongText - 1, QLatin1Char('z')); // below sharing: each counts
    EXPECT_THROW(
        {
            for (quint64 row = 0;; ++row) {
                counted.setCell(row % SheetBuilder::MaxRows, row / SheetBuilder::MaxRows, cell);
            }
        },
        WorkbookDefect);

    SheetBuilder rewritten;
    for (quint64 column = 0; column < 1000; ++column) {
        rewritten.setCell(0, column, QString(100, QLatin1Char('w')));
    }
    EXPECT_THROW(
        {
            for (int time = 0; time < 1000000; ++time) {
                rewritten.setCell(0, 0, time % 2 == 0 ? QStringLiteral("a") : QStringLiteral("bb"));
            }
        },
        WorkbookDefect);
}

// A member cut short, or changed after it was packed, is a damaged file,
// never a shorter or different sheet.
TEST_F(WorkbookReaderTest, ACutOrAlteredMemberIsDamageNotAShorterSheet) {
    const QString cut = pathOf("cut.xlsx");
    std::vector<QStringList> rows{{QStringLiteral("Учетная запись")}};
    for (int row = 1; row <= 1000; ++row) {
        rows.push_back({QStringLiteral("user%1").arg(row)});
    }
    WriteWorkbook(cut, rows);
    QFile file(cut);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // The sheet's size, halved where its own header and the directory give it.
    const QByteArray name = "xl/worksheets/sheet1.xml";
    for (const auto& [signature, nameAt, sizeAt] :
         {std::tuple{QByteArray("PK\x03\x04", 4), 30, 22},
          std::tuple{QByteArray("PK\x01\x02", 4), 46, 24}}) {
        for (qsizetype at = bytes.indexOf(signature); at >= 0;
             at = bytes.indexOf(signature, at + 4)) {
            if (bytes.mid(at + nameAt, name.size()) == name) {
                quint32 size = 0;
                std::memcpy(&size, bytes.constData() + at + sizeAt, 4);
                size /= 2;
                bytes.replace(at + sizeAt, 4, reinterpret_cast<const char*>(&size), 4);
            }
        }
    }
    file.seek(0);
    file.write(bytes);
    file.close();

    const QString altered = pathOf("altered.xlsx");
    ZipMembers parts =
        XlsxParts("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>petrov</t></is></c></row>");
    WriteStoredZip(altered, parts);
    QFile stored(altered);
    ASSERT_TRUE(stored.open(QIODevice::ReadWrite));
    QByteArray packed = stored.readAll();
    packed.replace("petrov", "ivanov"); // the same length: only the checksum tells
    stored.seek(0);
    stored.write(packed);
    stored.close();

    for (const QString& path : {cut, altered}) {
        EXPECT_TRUE(errorOf(path).contains(QStringLiteral("файл повреждён")))
            << errorOf(path).toStdString();
    }
}

// XML as writers other than Excel write it, read as Excel reads it.
TEST_F(WorkbookReaderTest, WorkbookXmlOfOtherWritersReadsAsExcelShowsIt) {
    // The cells' formats, and a conditional format's that reuses an identifier.
    const QByteArray styles =
        "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"0.00\"/></numFmts>"
        "<cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\" applyNumberFormat=\"1\"/>"
        "<xf numFmtId=\"164\" applyNumberFormat=\"1\"/></cellXfs>"
        "<dxfs count=\"1\"><dxf><numFmt numFmtId=\"164\" formatCode=\"0.0000\"/></dxf></dxfs>";
    ZipMembers parts =
        XlsxParts("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>1</v></c>"
                  "<c r=\"B1\" t=\"inlineStr\"><is><t>две\r\nстроки</t></is></c>"
                  "<c r=\"C1\" t=\"inlineStr\"><is><t>возврат_x000D_каретки</t></is></c>"
                  "<c r=\"D1\" t=\"s\"><v/></c><c r=\"E1\" t=\"s\"><v>0</v></c>"
                  "<c r=\"F1\" t=\"str\"><f>A1</f><v/></c><c r=\"G1\" s=\"2\"><v>1.5</v></c></row>",
                  "<si><t>общая\rстрока</t></si>", styles);
    // The 1904 date system, and an extension's element of the same name after it.
    PartOf(parts, QStringLiteral("xl/workbook.xml"))
        .replace("<sheets>", "<workbookPr date1904=\"1\"/><sheets>")
        .replace("</workbook>",
                 "<extLst><ext uri=\"{x}\" xmlns:x15=\"http://schemas.microsoft.com/office/"
                 "spreadsheetml/2010/11/main\"><x15:workbookPr chartTrackingRefBase=\"1\"/></ext>"
                 "</extLst></workbook>");
    // A part in UTF-16 with its byte order mark.
    QByteArray& workbook = PartOf(parts, QStringLiteral("xl/workbook.xml"));
    const QString text = QString::fromUtf8(workbook).replace(QStringLiteral("encoding=\"UTF-8\""),
                                                             QStringLiteral("encoding=\"UTF-16\""));
    workbook = QByteArray("\xFF\xFE", 2) +
               QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    // A part named in other letter case than its relationship says.
    for (auto& [member, data] : parts) {
        if (member == QStringLiteral("xl/sharedStrings.xml")) {
            member = QStringLiteral("xl/SharedStrings.xml");
        }
    }
    const QString path = pathOf("others.xlsx");
    WriteStoredZip(path, parts);
    QStringList notices;
    const SheetRows rows = ReadWorkbook(path, notices);
    ASSERT_EQ(rows.size(), 1u);
    // A formula saved with an empty value is one saved without it.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains(QStringLiteral(": F1."))) << notices[0].toStdString();
    EXPECT_EQ(rows[0],
              QStringList({QStringLiteral("02.01.1904"), QStringLiteral("две\nстроки"),
                           QStringLiteral("возврат\rкаретки"), QString(),
                           QStringLiteral("общая\nстрока"), QString(), QStringLiteral("1.50")}));
}
