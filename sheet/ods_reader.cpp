/*
 * Reads the sheet an OpenDocument spreadsheet shows in front, from a zipped package or a flat XML
 * file, into a SheetBuilder. settings.xml is parsed first for the ActiveTable name. ContentHandler
 * then streams content.xml and reads only that table, or the first table when no name was found.
 * It buffers each row's cell texts until the row closes and then writes them once per repetition
 * of the row. A cell's text comes from its date, time, boolean or unstyled number value when one
 * applies, else from its paragraphs.
 */
#include "sheet/ods_reader.h"

#include "sheet/cell_text.h"
#include "sheet/whole_file.h"
#include "sheet/workbook_error.h"
#include "sheet/xml_package.h"

#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <vector>

namespace {

using orcus::sax::parser_element;

// The sheet the view shows in front: the first ActiveTable of the settings.
class SettingsHandler : public AttributeCollector {
public:
    // Built from character runs, which may arrive in pieces; stays empty when no ActiveTable item
    // exists.
    std::string activeTable;

    void start_element(const parser_element& element) {
        // Only the first ActiveTable item counts: once the name has text, later items are passed
        // over.
        inActiveTable_ = activeTable.empty() && element.name == "config-item" &&
                         take("name") == std::string_view("ActiveTable");
        forget();
    }
    void end_element(const parser_element&) { inActiveTable_ = false; }
    void characters(std::string_view text, bool) {
        if (inActiveTable_) {
            activeTable += text;
        }
    }

private:
    bool inActiveTable_ = false;
};

// A missing or unparsable count leaves 1, since from_chars leaves the value untouched on failure;
// a count of 0 is raised to 1.
quint64 repeatOf(std::optional<std::string_view> text) {
    quint64 count = 1;
    if (text) {
        std::from_chars(text->data(), text->data() + text->size(), count);
    }
    // Beyond a sheet's rows a count means nothing more; bounded, no sum of two overflows.
    return std::clamp<quint64>(count, 1, SheetBuilder::MaxRows + 1);
}

QString dateText(const QString& value) {
    // Whether a time shows is decided by the 'T', not by the parse, so a date-only value gives
    // dd.MM.yyyy. A value QDateTime rejects is tried as a date from its first ten characters, and
    // is otherwise shown as written.
    const QDateTime moment = QDateTime::fromString(value, Qt::ISODate);
    if (!moment.isValid()) {
        const QDate day = QDate::fromString(value.left(10), Qt::ISODate);
        return day.isValid() ? day.toString(QStringLiteral("dd.MM.yyyy")) : value;
    }
    return value.contains(QLatin1Char('T')) ? moment.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))
                                            : moment.toString(QStringLiteral("dd.MM.yyyy"));
}

// "PT08H30M15S" as HH:mm:ss; hours beyond a day as they are.
QString timeText(const QString& value) {
    static const QRegularExpression duration(
        QStringLiteral("^-?PT?(?:(\\d+)H)?(?:(\\d+)M)?(?:(\\d+)(?:[.,]\\d+)?S)?$"));
    // Fractional seconds are dropped and hours are not wrapped, so PT30H gives 30:00:00; a value
    // the pattern rejects shows as written.
    const QRegularExpressionMatch match = duration.match(value);
    if (!match.hasMatch()) {
        return value;
    }
    return QStringLiteral("%1:%2:%3")
        .arg(match.captured(1).toInt(), 2, 10, QLatin1Char('0'))
        .arg(match.captured(2).toInt(), 2, 10, QLatin1Char('0'))
        .arg(match.captured(3).toInt(), 2, 10, QLatin1Char('0'));
}

// Streams content.xml, picking the shown table and turning its cells into builder calls row by
// row.
class ContentHandler : public AttributeCollector {
public:
    ContentHandler(std::string activeTable, SheetBuilder& cells)
        : activeTable_(std::move(activeTable)), cells_(cells) {}

    void start_element(const parser_element& element) {
        if (element.ns == "table" && element.name == "table") {
            ++tables_;
            // done_ ends the choice once the chosen table closes, so no later table is read.
            inSheet_ =
                !done_ && (activeTable_.empty() ? tables_ == 1
                                                : take("name") == std::string_view(activeTable_));
            row_ = 0;
        } else if (inSheet_ && element.ns == "table" && element.name == "table-row") {
            // Cells are collected per row so that a repeated row can be written once for each
            // repetition.
            rowRepeat_ = repeatOf(take("number-rows-repeated"));
            column_ = 0;
            rowCells_.clear();
        } else if (inSheet_ && element.ns == "table" &&
                   (element.name == "table-cell" || element.name == "covered-table-cell")) {
            startCell();
        } else if (inCell_ && element.ns == "office" && element.name == "annotation") {
            ++annotationDepth_; // a comment's paragraphs are not the cell's text
        } else if (inCell_ && annotationDepth_ == 0 && element.ns == "text") {
            startText(element.name);
        }
        forget();
    }

    void end_element(const parser_element& element) {
        if (element.ns == "table" && element.name == "table" && inSheet_) {
            inSheet_ = false;
            done_ = true;
        } else if (inSheet_ && element.ns == "table" && element.name == "table-row") {
            endRow();
        } else if (inSheet_ && element.ns == "table" &&
                   (element.name == "table-cell" || element.name == "covered-table-cell")) {
            endCell();
        } else if (inCell_ && element.ns == "office" && element.name == "annotation") {
            --annotationDepth_;
        } else if (inCell_ && element.ns == "text" &&
                   (element.name == "p" || element.name == "h")) {
            inParagraph_ = false;
        }
    }

    void characters(std::string_view text, bool) {
        if (!inParagraph_ || annotationDepth_ > 0) {
            return;
        }
        // Blanks in a paragraph's text collapse to one, as ODF reads them;
        // more spaces are written as <text:s/>.
        for (const char c : text) {
            const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
            // A blank run counts once, so "a \n\t b" collects "a b". lastBlank_ is reset at each
            // paragraph start, so a leading blank still gives one space.
            if (!blank || !lastBlank_) {
                text_ += blank ? ' ' : c;
            }
            lastBlank_ = blank;
        }
    }

private:
    void startCell() {
        inCell_ = true;
        columnRepeat_ = repeatOf(take("number-columns-repeated"));
        // Typed values are kept as attribute strings until the cell closes and cellText picks
        // among them; styled_ only notes that a style is named.
        valueType_ = take("value-type").value_or("");
        value_ = take("value").value_or("");
        dateValue_ = take("date-value").value_or("");
        timeValue_ = take("time-value").value_or("");
        booleanValue_ = take("boolean-value").value_or("");
        styled_ = take("style-name").has_value();
        text_.clear();
        paragraphs_ = 0;
    }

    void startText(std::string_view name) {
        if (name == "p" || name == "h") {
            // Each paragraph after the cell's first one starts on a new line.
            if (paragraphs_++ > 0) {
                text_ += '\n';
            }
            inParagraph_ = true;
            lastBlank_ = false;
        } else if (name == "s") {
            // <text:s text:c="n"/> stands for n spaces, at most MaxCellText.
            text_.append(std::min<quint64>(repeatOf(take("c")), SheetBuilder::MaxCellText), ' ');
        } else if (name == "tab") {
            text_ += '\t';
        } else if (name == "line-break") {
            text_ += '\n';
        }
    }

    QString cellText() const {
        // Order of choice: a date, a time, a boolean with a value, an unstyled number shown as
        // General, else the paragraph text. A styled number therefore keeps its paragraph text.
        if (valueType_ == "date") {
            return dateText(QString::fromStdString(dateValue_));
        }
        if (valueType_ == "time") {
            return timeText(QString::fromStdString(timeValue_));
        }
        if (valueType_ == "boolean" && !booleanValue_.empty()) {
            return booleanValue_ == "true" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        }
        const bool number =
            valueType_ == "float" || valueType_ == "percentage" || valueType_ == "currency";
        if (number && !styled_ && !value_.empty()) {
            bool ok = false;
            const double value = QString::fromStdString(value_).toDouble(&ok);
            if (ok) {
                return NumberText(value); // General, as an .xlsx of it shows
            }
        }
        return Utf8Text(text_);
    }

    void endCell() {
        inCell_ = false;
        const QString text = cellText();
        if (!text.isEmpty()) {
            // Only a cell with text is checked, so blank cells repeated far past the last column
            // merely move column_, which stays capped at MaxColumns + 1.
            if (column_ + columnRepeat_ > SheetBuilder::MaxColumns) {
                throw WorkbookDefect(QStringLiteral("ячейка за пределами листа Excel"));
            }
            for (quint64 copy = 0; copy < columnRepeat_; ++copy) {
                rowCells_.emplace_back(column_ + copy, text);
            }
        }
        column_ = std::min(column_ + columnRepeat_, SheetBuilder::MaxColumns + 1);
    }

    void endRow() {
        // A row written once for many: each copy holds its cells.
        for (quint64 copy = 0; copy < rowRepeat_ && !rowCells_.empty(); ++copy) {
            for (const auto& [column, text] : rowCells_) {
                cells_.setCell(row_ + copy, column, text);
            }
        }
        row_ = std::min(row_ + rowRepeat_, SheetBuilder::MaxRows + 1);
    }

    const std::string activeTable_;
    SheetBuilder& cells_;
    int tables_ = 0;
    bool inSheet_ = false;
    bool done_ = false;
    quint64 row_ = 0;
    quint64 rowRepeat_ = 1;
    quint64 column_ = 0;
    quint64 columnRepeat_ = 1;
    // The column and text of each cell in the current row, written when the row ends.
    std::vector<std::pair<quint64, QString>> rowCells_;
    bool inCell_ = false;
    bool inParagraph_ = false;
    bool lastBlank_ = false;
    // Depth of office:annotation elements; inside any of them, text elements and characters are
    // ignored.
    int annotationDepth_ = 0;
    int paragraphs_ = 0;
    std::string valueType_;
    std::string value_;
    std::string dateValue_;
    std::string timeValue_;
    std::string booleanValue_;
    bool styled_ = false;
    std::string text_;
};

} // namespace

bool IsOpenDocumentPackage(const ZipDirectory& directory) {
    // An OOXML package carries [Content_Types].xml, so content.xml without it marks an
    // OpenDocument package.
    return directory.contains("content.xml") && !directory.contains("[Content_Types].xml");
}

void ReadOdsActiveSheet(const QString& path, ZipDirectory directory, SheetBuilder& cells) {
    const Package package(path, std::move(directory));
    SettingsHandler settings;
    package.parseOptional("settings.xml", settings);
    ContentHandler content(settings.activeTable, cells);
    const std::vector<unsigned char> xml =
        package.part("content.xml").value_or(std::vector<unsigned char>{});
    if (xml.empty()) {
        throw WorkbookDefect(QStringLiteral("это не таблица OpenDocument (нет части content.xml)"));
    }
    ParseXmlPart(xml, content);
}

void ReadFlatOdsActiveSheet(const QString& path, SheetBuilder& cells) {
    const QByteArray bytes = ReadWholeFile(path);
    std::vector<unsigned char> xml(bytes.begin(), bytes.end());
    xml.push_back('\0'); // as a package's part ends
    ReadZippedWorkbook([&] {
        SettingsHandler settings;
        // A flat file holds settings and content in one document, so it is parsed twice: first for
        // the ActiveTable name, then for the cells.
        ParseXmlPart(xml, settings);
        ContentHandler content(settings.activeTable, cells);
        ParseXmlPart(xml, content);
    });
}
