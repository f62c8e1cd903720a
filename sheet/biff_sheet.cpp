#include "sheet/biff_sheet.h"

#include "sheet/biff_encryption.h"
#include "sheet/biff_records.h"
#include "sheet/cell_text.h"
#include "sheet/code_pages.h"
#include "sheet/number_format.h"
#include "sheet/office_encryption.h"
#include "sheet/workbook_error.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

namespace {

namespace Record {
constexpr quint16 Formula = 0x0006;
constexpr quint16 OlderFormula = 0x0406; // the FORMULA record of BIFF3 and BIFF4
constexpr quint16 Eof = 0x000A;
constexpr quint16 DateMode = 0x0022;
constexpr quint16 CodePage = 0x0042;
constexpr quint16 FilePass = 0x002F;
constexpr quint16 Window1 = 0x003D;
constexpr quint16 BoundSheet = 0x0085;
constexpr quint16 MulRk = 0x00BD;
constexpr quint16 Xf = 0x00E0;
constexpr quint16 Sst = 0x00FC;
constexpr quint16 LabelSst = 0x00FD;
constexpr quint16 Number = 0x0203;
constexpr quint16 Label = 0x0204;
constexpr quint16 BoolErr = 0x0205;
constexpr quint16 String = 0x0207;
constexpr quint16 Rk = 0x027E;
constexpr quint16 RString = 0x00D6; // a label with rich-text runs, which are not read
constexpr quint16 Format = 0x041E;
constexpr quint16 Bof = 0x0809;
} // namespace Record

constexpr quint16 Biff8 = 0x0600;
constexpr quint16 Biff5 = 0x0500; // Excel 5 and 95: strings of 8-bit characters in the code page
constexpr quint16 GlobalsSubstream = 0x0005;
constexpr quint8 WorksheetType = 0;

[[noreturn]] void damaged(const QString& what) {
    throw WorkbookDefect(QStringLiteral("файл повреждён (%1)").arg(what));
}

struct Sheet {
    quint32 offset = 0; // of its BOF record in the stream
    quint8 type = 0;
};

// What the workbook's globals give the sheet: strings, formats, which sheet.
struct Globals {
    std::vector<QString> sharedStrings;
    std::map<quint16, QString> formatCodes;
    std::vector<quint16> cellFormats; // number format of each XF, by index
    std::vector<Sheet> sheets;
    quint16 activeTab = 0;
    bool activeTabSeen = false;
    bool date1904 = false;
    quint16 version = Biff8;
    int codePage = 1252;

    // A cell's or a format's string: in BIFF8 of one- or two-byte
    // characters with a flags byte, in BIFF5 of bytes in the code page.
    QString text(BiffReader& data, bool longCount) const {
        if (version == Biff8) {
            return longCount ? data.string() : data.shortString();
        }
        const quint16 count = longCount ? data.u16() : data.u8();
        QByteArray bytes;
        bytes.reserve(count);
        for (quint16 i = 0; i < count; ++i) {
            bytes += char(data.u8());
        }
        return FromCodePage(bytes, codePage);
    }

    NumberFormat formatOf(quint16 xf) const {
        if (xf >= cellFormats.size()) {
            return {};
        }
        const quint16 id = cellFormats[xf];
        const auto code = formatCodes.find(id);
        return {id, code == formatCodes.end() ? QString() : code->second};
    }

    // The active tab when it is a worksheet, else the first worksheet.
    std::optional<Sheet> activeSheet() const {
        if (activeTab < sheets.size() && sheets[activeTab].type == WorksheetType) {
            return sheets[activeTab];
        }
        for (const Sheet& sheet : sheets) {
            if (sheet.type == WorksheetType) {
                return sheet;
            }
        }
        return std::nullopt;
    }
};

// The BIFF version of a workbook stream's first record, when it opens the
// globals of a version read here.
std::optional<quint16> globalsVersion(const BiffRecord& bof) {
    BiffReader data(bof);
    if (bof.type != Record::Bof || data.remaining() < 4) {
        return std::nullopt;
    }
    const quint16 version = data.u16();
    if ((version != Biff8 && version != Biff5) || data.u16() != GlobalsSubstream) {
        return std::nullopt;
    }
    return version;
}

void readSharedStrings(const BiffRecord& record, Globals& globals) {
    BiffReader data(record);
    data.u32(); // references to strings in the workbook
    const quint32 unique = data.u32();
    // Each string takes at least three bytes: a count no file could hold is not believed.
    for (quint32 i = 0; i < unique && data.remaining() >= 3; ++i) {
        globals.sharedStrings.push_back(data.extendedString());
    }
}

void readGlobalRecord(const BiffRecord& record, Globals& globals) {
    BiffReader data(record);
    switch (record.type) {
    case Record::FilePass:
        break; // the stream was decrypted before its records were read
    case Record::DateMode:
        globals.date1904 = data.u16() == 1;
        break;
    case Record::Window1:
        if (!globals.activeTabSeen) { // the first window is the one saved in front
            data.skip(10);
            globals.activeTab = data.u16();
            globals.activeTabSeen = true;
        }
        break;
    case Record::BoundSheet: {
        const quint32 offset = data.u32();
        data.u8(); // visibility
        globals.sheets.push_back({offset, data.u8()});
        break;
    }
    case Record::CodePage:
        globals.codePage = data.u16();
        break;
    case Record::Format: {
        const quint16 id = data.u16();
        if (globals.version == Biff5) {
            globals.formatCodes[id] = globals.text(data, false);
            break;
        }
        const quint16 count = data.u16();
        const bool twoBytes = (data.u8() & 0x01) != 0;
        // Some writers make the record a byte short of its own count; Excel
        // takes the characters that are there.
        const qsizetype room = data.remaining() / (twoBytes ? 2 : 1);
        globals.formatCodes[id] =
            data.characters(quint32(std::min<qsizetype>(count, room)), twoBytes);
        break;
    }
    case Record::Xf:
        data.u16(); // font
        globals.cellFormats.push_back(data.u16());
        break;
    case Record::Sst:
        readSharedStrings(record, globals);
        break;
    default:
        break;
    }
}

QString errorText(quint8 code) {
    switch (code) {
    case 0x00:
        return QStringLiteral("#NULL!");
    case 0x07:
        return QStringLiteral("#DIV/0!");
    case 0x0F:
        return QStringLiteral("#VALUE!");
    case 0x17:
        return QStringLiteral("#REF!");
    case 0x1D:
        return QStringLiteral("#NAME?");
    case 0x24:
        return QStringLiteral("#NUM!");
    case 0x2A:
        return QStringLiteral("#N/A");
    default:
        return QStringLiteral("#ERR%1").arg(code);
    }
}

QString booleanText(bool value) {
    return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

// An RK number: a 30-bit integer or the top of a double, perhaps times 100.
double rkValue(quint32 rk) {
    double value = 0;
    if ((rk & 0x02) != 0) {
        value = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 0x01) != 0 ? value / 100 : value;
}

class SheetCells {
public:
    SheetCells(const Globals& globals, SheetBuilder& cells) : globals_(globals), cells_(cells) {}

    void read(const BiffRecord& record) {
        BiffReader data(record);
        switch (record.type) {
        case Record::LabelSst: {
            const auto [row, column] = position(data);
            data.u16();
            const quint32 index = data.u32();
            if (index >= globals_.sharedStrings.size()) {
                damaged(QStringLiteral("ссылка на несуществующую строку таблицы строк"));
            }
            cells_.setCell(row, column, globals_.sharedStrings[index]);
            break;
        }
        case Record::Label:
        case Record::RString: {
            const auto [row, column] = position(data);
            data.u16();
            cells_.setCell(row, column, globals_.text(data, true));
            break;
        }
        case Record::Number: {
            const auto [row, column] = position(data);
            const quint16 xf = data.u16();
            setNumber(row, column, xf, data.f64());
            break;
        }
        case Record::Rk: {
            const auto [row, column] = position(data);
            const quint16 xf = data.u16();
            setNumber(row, column, xf, rkValue(data.u32()));
            break;
        }
        case Record::MulRk:
            readMulRk(data);
            break;
        case Record::BoolErr: {
            const auto [row, column] = position(data);
            data.u16();
            const quint8 value = data.u8();
            cells_.setCell(row, column, data.u8() != 0 ? errorText(value) : booleanText(value));
            break;
        }
        case Record::Formula:
        case Record::OlderFormula: // written by some tools into BIFF8 files all the same
            readFormula(data);
            break;
        case Record::String:
            if (stringPending_) {
                stringPending_ = false;
                cells_.setCell(pendingRow_, pendingColumn_, globals_.text(data, true));
            }
            break;
        default:
            break;
        }
    }

private:
    static std::pair<quint16, quint16> position(BiffReader& data) {
        const quint16 row = data.u16();
        return {row, data.u16()};
    }

    void setNumber(quint16 row, quint16 column, quint16 xf, double value) {
        cells_.setCell(row, column,
                       FormattedNumber(value, globals_.formatOf(xf), globals_.date1904));
    }

    void readMulRk(BiffReader& data) {
        const quint16 row = data.u16();
        quint16 column = data.u16();
        while (data.remaining() >= 6 + 2) { // each cell, then the last column's number
            const quint16 xf = data.u16();
            setNumber(row, column++, xf, rkValue(data.u32()));
        }
    }

    // The result saved with the formula: a number, or in its first byte the
    // kind of a result that is not, with a string's text in the next record.
    void readFormula(BiffReader& data) {
        const auto [row, column] = position(data);
        const quint16 xf = data.u16();
        quint8 result[8];
        for (quint8& byte : result) {
            byte = data.u8();
        }
        stringPending_ = false;
        if (result[6] != 0xFF || result[7] != 0xFF) {
            double value = 0;
            std::memcpy(&value, result, sizeof value);
            setNumber(row, column, xf, value);
            return;
        }
        switch (result[0]) {
        case 0:
            stringPending_ = true;
            pendingRow_ = row;
            pendingColumn_ = column;
            break;
        case 1:
            cells_.setCell(row, column, booleanText(result[2] != 0));
            break;
        case 2:
            cells_.setCell(row, column, errorText(result[2]));
            break;
        default:
            break; // an empty string
        }
    }

    const Globals& globals_;
    SheetBuilder& cells_;
    // A formula whose string result comes in the next STRING record.
    bool stringPending_ = false;
    quint16 pendingRow_ = 0;
    quint16 pendingColumn_ = 0;
};

void readSheet(const QByteArray& stream, const Sheet& sheet, const Globals& globals,
               SheetBuilder& cells) {
    BiffRecordStream records(stream);
    records.seek(sheet.offset);
    BiffRecord record;
    if (!records.next(record) || record.type != Record::Bof) {
        damaged(QStringLiteral("лист не найден"));
    }
    SheetCells sheetCells(globals, cells);
    // Charts drawn on the sheet are substreams of their own inside it.
    int depth = 1;
    while (depth > 0 && records.next(record)) {
        if (record.type == Record::Bof) {
            ++depth;
        } else if (record.type == Record::Eof) {
            --depth;
        } else if (depth == 1) {
            sheetCells.read(record);
        }
    }
}

// The data of the globals' FILEPASS record, when the workbook is encrypted.
// Record headers stay in plain, so the records before it can be passed over.
std::optional<QByteArray> filePassOf(const QByteArray& stream) {
    BiffRecordStream records(stream);
    BiffRecord record;
    while (records.next(record) && record.type != Record::Eof) {
        if (record.type == Record::FilePass) {
            return record.segments.front().toByteArray();
        }
    }
    return std::nullopt;
}

QByteArray decrypted(const QByteArray& stream, const QByteArray& filePass, bool biff8,
                     const QString& password) {
    return DecryptAsExcel(
        [&](const QString& tried) { return DecryptBiffStream(stream, filePass, tried, biff8); },
        password);
}

void readWorkbook(const QByteArray& stream, quint16 version, SheetBuilder& cells) {
    BiffRecordStream records(stream);
    BiffRecord record;
    records.next(record); // the globals' BOF, read already
    Globals globals;
    globals.version = version;
    while (records.next(record) && record.type != Record::Eof) {
        readGlobalRecord(record, globals);
    }
    const std::optional<Sheet> sheet = globals.activeSheet();
    if (!sheet) {
        throw WorkbookDefect(QStringLiteral("в книге нет ни одного листа"));
    }
    readSheet(stream, *sheet, globals, cells);
}

} // namespace

bool ReadBiffActiveSheet(const QByteArray& workbookStream, SheetBuilder& cells,
                         const QString& password) {
    BiffRecordStream records(workbookStream);
    BiffRecord record;
    if (!records.next(record)) {
        return false;
    }
    const std::optional<quint16> version = globalsVersion(record);
    if (!version) {
        return false;
    }
    if (const std::optional<QByteArray> filePass = filePassOf(workbookStream)) {
        readWorkbook(decrypted(workbookStream, *filePass, *version == Biff8, password), *version,
                     cells);
    } else {
        readWorkbook(workbookStream, *version, cells);
    }
    return true;
}
