/*
 * Reads the active sheet of a zipped Office Open XML workbook, or hands an OpenDocument package to
 * the ODS reader. readPackage follows the chain of relationship parts: the package's root
 * relationships name the workbook part, the workbook's own relationships name the sheet, shared
 * strings and styles parts, and each is parsed by its own SAX handler. Shared strings and styles
 * are read before the sheet, because SheetHandler turns each cell into text the moment it ends and
 * looks both up then. Formula cells without saved values are left out and reported as one notice.
 * An encrypted workbook is first taken from its compound file and decrypted, then read by the same
 * path from memory.
 */
#include "sheet/xlsx_reader.h"

#include "sheet/cell_text.h"
#include "sheet/compound_file.h"
#include "sheet/number_format.h"
#include "sheet/ods_reader.h"
#include "sheet/office_encryption.h"
#include "sheet/whole_file.h"
#include "sheet/workbook_error.h"
#include "sheet/xml_package.h"
#include "sheet/zip_guard.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <optional>
#include <orcus/parser_base.hpp>
#include <orcus/sax_parser.hpp>
#include <orcus/zip_archive.hpp>
#include <orcus/zip_archive_stream.hpp>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using orcus::sax::parser_attribute;
using orcus::sax::parser_element;

// The leading decimal digits of an attribute as a number, as strtoull reads
// them; `fallback` when the attribute is absent.
quint64 numberOf(std::optional<std::string_view> text, quint64 fallback = 0) {
    if (!text) {
        return fallback;
    }
    quint64 number = 0;
    // from_chars stops at the first non-digit and leaves `number` untouched when nothing parses or
    // the value overflows, so "12abc" gives 12 while "abc" or an over-long number gives 0, not the
    // fallback.
    std::from_chars(text->data(), text->data() + text->size(), number);
    return number;
}

struct Relationship {
    std::string type;
    std::string target;
};

class RelationshipsHandler : public AttributeCollector {
public:
    // Keyed by the Id attribute; a duplicate Id keeps the last relationship, and a missing one is
    // stored under the empty string.
    std::map<std::string, Relationship> byId;

    void start_element(const parser_element& element) {
        if (element.name == "Relationship") {
            byId[std::string(take("Id").value_or(""))] = {std::string(take("Type").value_or("")),
                                                          std::string(take("Target").value_or(""))};
        }
        // Cleared after every element, so one element's attributes are never seen by the next.
        forget();
    }

    // Walks the map in Id string order and returns the first type ending in the suffix, so with
    // two matches "rId10" wins over "rId2"; the suffix "/officeDocument" matches a type ending in
    // ".../relationships/officeDocument".
    std::optional<std::string> targetOfType(std::string_view typeSuffix) const {
        for (const auto& [id, relationship] : byId) {
            if (relationship.type.ends_with(typeSuffix)) {
                return relationship.target;
            }
        }
        return std::nullopt;
    }
};

class WorkbookHandler : public AttributeCollector {
public:
    // Both vectors get one entry per <sheet>, in document order, so an index into one is valid for
    // the other; readPackage relies on this when it names the active sheet.
    std::vector<std::string> sheetRelationIds;
    std::vector<QString> sheetNames;
    std::size_t activeTab = 0;
    bool date1904 = false;

    void start_element(const parser_element& element) {
        // The workbook's own elements have the prefix of its root; those of
        // an extension (x15:workbookPr, which has no date1904) have others.
        if (element.name == "workbook") {
            // Before the root is seen the prefix is empty, and elements are compared to it; once
            // set, only elements with the same prefix are handled.
            mainPrefix_ = element.ns;
        }
        if (element.ns != mainPrefix_) {
            forget();
            return;
        }
        if (element.name == "sheet") {
            sheetRelationIds.emplace_back(take("id").value_or(""));
            const std::string_view name = take("name").value_or("");
            sheetNames.push_back(QString::fromUtf8(name.data(), qsizetype(name.size())));
        } else if (element.name == "workbookView") {
            activeTab = numberOf(take("activeTab"));
        } else if (element.name == "workbookPr") {
            const std::string_view value = take("date1904").value_or("0");
            // Absent counts as "0"; only "1" or "true" turns on the 1904 date system, and any
            // other value leaves it off.
            date1904 = value == "1" || value == "true";
        }
        forget();
    }

private:
    std::string mainPrefix_;
};

// The shared string table, its short texts end to end in one buffer: a
// workbook whose cells are all different has a million of them, and a
// QString each took more memory than all the rest of the reading. A long
// text is kept whole and handed out shared, so that the cells showing it
// cross to the parent as one text.
class SharedStringTable {
public:
    void add(const QString& text) {
        // Every string gets an offset, long ones too, so offsets_ stays indexed like the table; a
        // long one's offset equals the next's, since it adds nothing to the buffer.
        offsets_.push_back(texts_.size());
        if (text.size() >= SheetRows::LongText) {
            longTexts_.emplace(offsets_.size() - 1, text); // takes no room in the buffer
        } else {
            texts_ += text;
        }
    }
    std::size_t size() const { return offsets_.size(); }
    // The index must be below size(); nothing here checks it, SheetHandler does. Example: after
    // adding "ab" and "c", offsets are 0 and 2 and the buffer is "abc", so at(1) is mid(2, 1) =
    // "c".
    QString at(std::size_t index) const {
        // The map lookup is skipped when there are no long texts, the usual case.
        if (!longTexts_.empty()) {
            if (const auto found = longTexts_.find(index); found != longTexts_.end()) {
                return found->second;
            }
        }
        // A string ends where the next begins, the last one at the end of the buffer.
        const qsizetype end = index + 1 < offsets_.size() ? offsets_[index + 1] : texts_.size();
        return texts_.mid(offsets_[index], end - offsets_[index]);
    }

private:
    QString texts_;
    std::vector<qsizetype> offsets_;
    std::unordered_map<std::size_t, QString> longTexts_; // by index
};

// The texts of the shared string table; phonetic runs are not cell text.
class SharedStringsHandler : public orcus::sax_handler {
public:
    SharedStringTable strings;

    void start_element(const parser_element& element) {
        if (element.name == "si") {
            current_.clear();
        } else if (element.name == "t") {
            // A <t> inside a phonetic run is not collected, only those outside every <rPh>.
            inText_ = phoneticDepth_ == 0;
        } else if (element.name == "rPh") {
            ++phoneticDepth_;
        }
    }
    void end_element(const parser_element& element) {
        if (element.name == "si") {
            // The <t> runs of a rich string are joined; line ends are normalised on the raw bytes
            // before escapes are decoded.
            strings.add(DecodeXmlEscapes(Utf8Text(WithXmlLineEnds(current_))));
        } else if (element.name == "t") {
            inText_ = false;
        } else if (element.name == "rPh") {
            --phoneticDepth_;
        }
    }
    void characters(std::string_view text, bool) {
        if (inText_) {
            // The parser may hand one text in several pieces, so they are appended.
            current_ += text;
        }
    }

private:
    std::string current_;
    bool inText_ = false;
    int phoneticDepth_ = 0;
};

class StylesHandler : public AttributeCollector {
public:
    // Only codes from <numFmts>; a built-in format id has no entry and is looked up with an empty
    // code.
    std::map<int, QString> formatCodes;
    std::vector<int> cellFormatIds; // number format of each cell style, by index

    void start_element(const parser_element& element) {
        // Only the workbook's own number formats: a conditional format's
        // (in <dxfs>) may reuse an identifier, and never replaces a cell's.
        if (element.name == "numFmts") {
            inNumberFormats_ = true;
        } else if (element.name == "numFmt" && inNumberFormats_) {
            const std::string_view code = take("formatCode").value_or("");
            formatCodes[int(numberOf(take("numFmtId")))] =
                QString::fromUtf8(code.data(), qsizetype(code.size()));
        } else if (element.name == "cellXfs") {
            inCellFormats_ = true;
        } else if (element.name == "xf" && inCellFormats_) {
            // The position in this vector is the style index a cell's s attribute gives; an <xf>
            // without numFmtId counts as format 0, and <xf> elements outside <cellXfs> are
            // skipped.
            cellFormatIds.push_back(int(numberOf(take("numFmtId"))));
        }
        forget();
    }
    void end_element(const parser_element& element) {
        if (element.name == "cellXfs") {
            inCellFormats_ = false;
        } else if (element.name == "numFmts") {
            inNumberFormats_ = false;
        }
    }

    // A style past the end of the table gets a default NumberFormat rather than an error.
    NumberFormat formatOfStyle(std::size_t style) const {
        if (style >= cellFormatIds.size()) {
            return {};
        }
        const int id = cellFormatIds[style];
        const auto code = formatCodes.find(id);
        return {id, code == formatCodes.end() ? QString() : code->second};
    }

private:
    bool inCellFormats_ = false;
    bool inNumberFormats_ = false;
};

// A cell stored as an ISO 8601 date, shown like a date from a serial number.
QString isoDateText(const QString& iso) {
    const QDateTime moment = QDateTime::fromString(iso, Qt::ISODate);
    // A value Qt cannot read as ISO 8601 is shown as it was written.
    if (!moment.isValid()) {
        return iso;
    }
    // A value at exactly midnight is shown as a date alone, any other with its time.
    return moment.time() == QTime(0, 0) ? moment.toString(QStringLiteral("dd.MM.yyyy"))
                                        : moment.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

// "B12" as 0-based (row 11, column 1); none when it is not a cell reference.
std::optional<std::pair<quint64, quint64>> parseCellReference(std::string_view reference) {
    quint64 column = 0;
    std::size_t i = 0;
    // At most 4 capital letters, read in base 26 with A as 1: "AB" gives 1 * 26 + 2 = 28, column
    // 27 when 0-based.
    for (; i < reference.size() && reference[i] >= 'A' && reference[i] <= 'Z' && i < 4; ++i) {
        column = column * 26 + (reference[i] - 'A' + 1);
    }
    quint64 row = 0;
    const std::size_t digits = i;
    // At most 8 digits; longer rows leave characters over and are refused below.
    for (; i < reference.size() && reference[i] >= '0' && reference[i] <= '9' && i - digits < 8;
         ++i) {
        row = row * 10 + (reference[i] - '0');
    }
    // Refused: no letters, no digits, lowercase or anything left after the digits, a fifth letter
    // (it stops the digit loop at once), and row 0, which would wrap when made 0-based.
    if (digits == 0 || i == digits || i != reference.size() || row == 0) {
        return std::nullopt;
    }
    return std::pair{row - 1, column - 1};
}

// What the user is told of formula cells saved without their values: the
// writer left the calculation to the spreadsheet, which this reader is not.
QString missingValuesNotice(const QString& sheetName, const QStringList& references) {
    constexpr qsizetype Named = 20;
    // At most 20 references are named; with 25, the first 20 are listed followed by " и ещё 5".
    QString listed = references.mid(0, Named).join(QStringLiteral(", "));
    if (references.size() > Named) {
        listed += QStringLiteral(" и ещё %1").arg(references.size() - Named);
    }
    return QStringLiteral("На листе «%1» у ячеек с формулами нет сохранённых значений, они "
                          "загружены пустыми: %2. Откройте книгу в Excel или LibreOffice, "
                          "пересчитайте её и сохраните, затем загрузите снова.")
        .arg(sheetName, listed);
}

class SheetHandler : public AttributeCollector {
public:
    // Holds references to the shared strings and styles, which must outlive it; readPackage keeps
    // both alive until the sheet is parsed.
    SheetHandler(const SharedStringTable& sharedStrings, const StylesHandler& styles, bool date1904,
                 SheetBuilder& cells)
        : cells_(cells), sharedStrings_(sharedStrings), styles_(styles), date1904_(date1904) {}

    // Formula cells that came without a value, by reference.
    QStringList formulasWithoutValues;

    void start_element(const parser_element& element) {
        if (element.name == "row") {
            startRow();
        } else if (element.name == "c") {
            startCell();
        } else if (element.name == "v") {
            // A <v> starts a fresh value, while a <t> in a cell only resumes collecting, so every
            // run of an inline string joins the value that startCell cleared.
            value_.clear();
            inValue_ = true;
            hasValue_ = true;
        } else if (element.name == "t" && inCell_) {
            inValue_ = true; // the runs of a rich inline string add up
            hasValue_ = true;
        } else if (element.name == "f" && inCell_) {
            hasFormula_ = true;
        }
        forget();
    }
    void end_element(const parser_element& element) {
        if (element.name == "c") {
            finishCell();
        } else if (element.name == "v" || element.name == "t") {
            inValue_ = false;
        }
    }
    void characters(std::string_view text, bool) {
        if (inValue_) {
            value_ += text;
        }
    }

private:
    void startRow() {
        const auto number = take("r");
        // The r attribute is 1-based; a row without one follows the previous row, and since row_
        // starts at quint64(-1) the first such row wraps to 0.
        row_ = number ? numberOf(number) - 1 : row_ + 1;
        nextColumn_ = 0;
    }

    void startCell() {
        inCell_ = true;
        hasFormula_ = false;
        hasValue_ = false;
        value_.clear();
        // A cell with no t attribute is a number.
        type_.assign(take("t").value_or("n"));
        style_ = numberOf(take("s"));
        // A cell without a reference takes the column after the previous cell of its row.
        column_ = nextColumn_;
        if (const auto reference = take("r")) {
            const auto position = parseCellReference(*reference);
            if (!position) {
                throw WorkbookDefect(
                    QStringLiteral("неверная ссылка на ячейку «%1»")
                        .arg(QString::fromUtf8(reference->data(), qsizetype(reference->size()))));
            }
            // A reference sets the row as well, overriding the enclosing <row>.
            row_ = position->first;
            column_ = position->second;
        }
        nextColumn_ = column_ + 1;
    }

    void finishCell() {
        inCell_ = false;
        // A formula with no <v>, or an empty one (as a formula with an empty text result is
        // written), is recorded and not stored; a formula with a value is stored like any other
        // cell.
        if (hasFormula_ && (!hasValue_ || value_.empty())) {
            formulasWithoutValues << CellReference(row_, column_);
            return;
        }
        cells_.setCell(row_, column_, cellText());
    }

    QString cellText() const {
        if (type_ == "s") {
            if (value_.empty()) {
                return {}; // <v/>: written by some tools for an empty cell
            }
            // strtoull reads the leading digits, so a non-numeric index becomes 0; the check below
            // is what keeps at() in range.
            const std::size_t index = std::strtoull(value_.c_str(), nullptr, 10);
            if (index >= sharedStrings_.size()) {
                throw WorkbookDefect(
                    QStringLiteral("ссылка на несуществующую строку таблицы строк"));
            }
            return sharedStrings_.at(index);
        }
        if (type_ == "b") {
            // Only "1" is TRUE; anything else, empty included, is FALSE.
            return value_ == "1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        }
        if (type_ == "str" || type_ == "inlineStr") {
            return DecodeXmlEscapes(Utf8Text(WithXmlLineEnds(value_)));
        }
        // An error cell shows its code as written, such as "#DIV/0!".
        if (type_ == "e") {
            return Utf8Text(value_);
        }
        // An empty value of a number or date cell gives an empty cell rather than a parse error.
        if (value_.empty()) {
            return {};
        }
        if (type_ == "d") {
            return isoDateText(Utf8Text(value_));
        }
        bool ok = false;
        const double number =
            QString::fromLatin1(value_.data(), qsizetype(value_.size())).toDouble(&ok);
        if (!ok) {
            throw WorkbookDefect(
                QStringLiteral("неверное число в ячейке «%1»").arg(Utf8Text(value_)));
        }
        return FormattedNumber(number, styles_.formatOfStyle(style_), date1904_);
    }

    SheetBuilder& cells_;
    const SharedStringTable& sharedStrings_;
    const StylesHandler& styles_;
    const bool date1904_;
    quint64 row_ = quint64(-1);
    quint64 column_ = 0;
    quint64 nextColumn_ = 0;
    std::string type_;
    std::size_t style_ = 0;
    std::string value_;
    bool inCell_ = false;
    bool inValue_ = false;
    bool hasFormula_ = false;
    bool hasValue_ = false;
};

// Part names inside the package: targets are relative to the folder of the
// part that names them, or absolute from the package root.
std::string resolvePart(const std::string& folder, const std::string& target) {
    std::vector<std::string> segments;
    // An absolute target drops its leading slash; a relative one is joined to the folder, which
    // ends in a slash or is empty.
    const std::string joined = target.starts_with('/') ? target.substr(1) : folder + target;
    std::size_t start = 0;
    // Runs once past the last slash so the final segment is kept; empty and "." segments are
    // dropped.
    while (start <= joined.size()) {
        std::size_t slash = joined.find('/', start);
        if (slash == std::string::npos) {
            slash = joined.size();
        }
        const std::string segment = joined.substr(start, slash - start);
        // A ".." at the root is ignored, so no target climbs above the package: folder "xl/" with
        // "../customXml/item1.xml" gives "customXml/item1.xml", with "worksheets/sheet1.xml" gives
        // "xl/worksheets/sheet1.xml".
        if (segment == "..") {
            if (!segments.empty()) {
                segments.pop_back();
            }
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = slash + 1;
    }
    std::string part;
    for (const std::string& segment : segments) {
        part += (part.empty() ? "" : "/") + segment;
    }
    return part;
}

std::string folderOf(const std::string& part) {
    const std::size_t slash = part.rfind('/');
    // Keeps the trailing slash: "xl/workbook.xml" gives "xl/"; a name with no slash gives "".
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

std::string relationshipsOf(const std::string& part) {
    const std::size_t slash = part.rfind('/');
    const std::string name = slash == std::string::npos ? part : part.substr(slash + 1);
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels".
    return folderOf(part) + "_rels/" + name + ".rels";
}

void readPackage(const Package& package, SheetBuilder& cells) {
    RelationshipsHandler root;
    ParseXmlPart(package.requiredPart("_rels/.rels"), root);
    const auto workbookTarget = root.targetOfType("/officeDocument");
    if (!workbookTarget) {
        throw WorkbookDefect(QStringLiteral("это не книга Excel (нет книги в пакете)"));
    }
    // The root relationships belong to no folder, so the target resolves from the package root.
    const std::string workbookPart = resolvePart({}, *workbookTarget);
    WorkbookHandler workbook;
    ParseXmlPart(package.requiredPart(workbookPart), workbook);
    RelationshipsHandler workbookRelations;
    ParseXmlPart(package.requiredPart(relationshipsOf(workbookPart)), workbookRelations);
    if (workbook.sheetRelationIds.empty()) {
        throw WorkbookDefect(QStringLiteral("в книге нет ни одного листа"));
    }
    // An active tab past the last sheet falls back to the first.
    const std::size_t active =
        workbook.activeTab < workbook.sheetRelationIds.size() ? workbook.activeTab : 0;
    const auto sheet = workbookRelations.byId.find(workbook.sheetRelationIds[active]);
    if (sheet == workbookRelations.byId.end()) {
        throw WorkbookDefect(QStringLiteral("файл повреждён (лист книги не найден)"));
    }
    const std::string folder = folderOf(workbookPart);
    SharedStringsHandler sharedStrings;
    // Both parts are optional: without shared strings any "s" cell is refused as out of range, and
    // without styles every number gets the default format.
    if (const auto target = workbookRelations.targetOfType("/sharedStrings")) {
        package.parseOptional(resolvePart(folder, *target), sharedStrings);
    }
    StylesHandler styles;
    if (const auto target = workbookRelations.targetOfType("/styles")) {
        package.parseOptional(resolvePart(folder, *target), styles);
    }
    // Built only now, after the tables it reads from are complete.
    SheetHandler sheetCells(sharedStrings.strings, styles, workbook.date1904, cells);
    ParseXmlPart(package.requiredPart(resolvePart(folder, sheet->second.target)), sheetCells);
    if (!sheetCells.formulasWithoutValues.isEmpty()) {
        // sheetNames has the same length as sheetRelationIds, so `active` is in range here too.
        cells.notice(
            missingValuesNotice(workbook.sheetNames[active], sheetCells.formulasWithoutValues));
    }
}

} // namespace

void ReadXlsxActiveSheet(const QString& path, SheetBuilder& cells) {
    // The zip directory is checked before anything is inflated; it then decides between the ODS
    // and Office readers and moves into whichever runs.
    ZipDirectory directory = CheckZipContainer(path);
    // Every library failure inside becomes a WorkbookDefect.
    ReadZippedWorkbook([&] {
        if (IsOpenDocumentPackage(directory)) {
            ReadOdsActiveSheet(path, std::move(directory), cells);
            return;
        }
        const Package package(path, std::move(directory));
        readPackage(package, cells);
    });
}

void ReadEncryptedXlsx(const QString& path, SheetBuilder& cells, const QString& password) {
    const QByteArray container = ReadWholeFile(path);
    const std::optional<QByteArray> info =
        CompoundFileStream(container, QStringLiteral("EncryptionInfo"));
    const std::optional<QByteArray> package =
        CompoundFileStream(container, QStringLiteral("EncryptedPackage"));
    // Both streams are needed: one describes the encryption, the other holds the encrypted zip.
    if (!info || !package) {
        throw WorkbookDefect(QStringLiteral("файл повреждён (зашифрованная книга неполна)"));
    }
    // DecryptAsExcel chooses the passwords to try and passes each to the lambda; the encrypted
    // streams are captured by reference.
    const QByteArray plain = DecryptAsExcel(
        [&](const QString& tried) { return DecryptOfficePackage(*info, *package, tried); },
        password);
    // The decrypted bytes are checked like a zip file on disk before any part is read; this path
    // has no OpenDocument branch.
    ZipDirectory directory = CheckZipBytes(plain);
    ReadZippedWorkbook([&] {
        // Package keeps its own QByteArray of the bytes, which its stream reads from.
        const Package zipped(plain, std::move(directory));
        readPackage(zipped, cells);
    });
}
