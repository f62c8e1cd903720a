/*
 * Writes a sheet's cells as record heads of three counts followed by UTF-16 text, and reads them
 * back into a SheetBuilder as the bytes arrive. Marks that no real row reaches tell an end, a
 * notice or a long text apart from a cell. The writer numbers each long text at its first use. The
 * reader keeps these texts by number and puts the same shared string into every cell that names
 * it, so the builder counts each one once.
 */
#include "sheet/sheet_transfer.h"

#include "sheet/workbook_error.h"

#include <cstring>

namespace {

constexpr quint32 EndMark = 0xFFFFFFFF;
constexpr quint32 NoticeMark = 0xFFFFFFFE;   // a row no sheet has
constexpr quint32 LongTextMark = 0xFFFFFFFD; // the record of a long text; its number is the column
constexpr quint32 NumberedText = 0x80000000; // in a cell's count: the number of a long text
constexpr qsizetype RecordHead = 3 * sizeof(quint32);

quint32 countAt(const char* at) {
    quint32 value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

} // namespace

void CellStreamWriter::record(quint32 row, quint32 column, const QString& text) {
    // The counts go out in the machine's own byte order, which countAt reads back the same way.
    const quint32 head[3] = {row, column, quint32(text.size())};
    std::fwrite(head, sizeof head, 1, out_);
    std::fwrite(text.utf16(), 2, text.size(), out_);
}

void CellStreamWriter::cell(quint64 row, quint64 column, const QString& text) {
    if (text.size() < SheetRows::LongText) {
        record(quint32(row), quint32(column), text);
        return;
    }
    // The number is sent_.size() before the insertion, so texts are numbered 0, 1, 2 in the order
    // first met, and a text met again keeps its number.
    auto [known, added] = sent_.try_emplace(text.constData(), quint32(sent_.size()), text);
    const quint32 number = known->second.first;
    if (added) {
        record(LongTextMark, number, text);
    }
    const quint32 head[3] = {quint32(row), quint32(column), NumberedText | number};
    std::fwrite(head, sizeof head, 1, out_);
}

void CellStreamWriter::notice(const QString& text) {
    record(NoticeMark, NoticeMark, text);
}

void CellStreamWriter::finish() {
    const quint32 end[3] = {EndMark, EndMark, 0};
    std::fwrite(end, sizeof end, 1, out_);
}

void CellStreamReader::feed(const QByteArray& bytes) {
    // Once every byte held has been read, the buffer starts again empty instead of growing.
    if (consumed_ > 0 && consumed_ == pending_.size()) {
        pending_.clear();
        consumed_ = 0;
    }
    pending_ += bytes;
    // A record is taken only once all of it is here: nothing is allocated
    // for what a damaged stream merely announces.
    while (!ended_ && pending_.size() - consumed_ >= RecordHead) {
        const char* at = pending_.constData() + consumed_;
        const quint32 row = countAt(at);
        const quint32 column = countAt(at + 4);
        const qsizetype units = countAt(at + 8);
        if (row == EndMark && column == EndMark) {
            ended_ = true;
            consumed_ += RecordHead;
            break;
        }
        // A numbered cell is a head alone, with no text after it.
        if ((units & NumberedText) != 0) {
            const quint32 number = units & ~NumberedText;
            if (number >= longTexts_.size()) {
                throw WorkbookDefect(
                    QStringLiteral("лист передан с ошибкой (нет текста %1)").arg(number));
            }
            sheet_.setCell(row, column, longTexts_[number]); // shared, not copied
            consumed_ += RecordHead;
            continue;
        }
        // The length bound is checked before waiting for the units, so a head announcing a huge
        // text fails at once instead of being buffered.
        if (units > SheetBuilder::MaxCellText && row != NoticeMark) {
            throw WorkbookDefect(QStringLiteral("лист передан с ошибкой (текст длиннее ячейки)"));
        }
        if (pending_.size() - consumed_ - RecordHead < units * 2) {
            break;
        }
        takeText(row, column, units, at + RecordHead);
        consumed_ += RecordHead + units * 2;
    }
    // Below 1 MiB, read bytes stay in front, which spares moving the buffer on every feed.
    if (consumed_ > (1 << 20)) { // keep the unread rest only
        pending_.remove(0, consumed_);
        consumed_ = 0;
    }
}

void CellStreamReader::takeText(quint32 row, quint32 column, quint32 units, const char* at) {
    QString text(reinterpret_cast<const QChar*>(at), units);
    if (row == NoticeMark && column == NoticeMark) {
        sheet_.notice(text);
    } else if (row == LongTextMark) {
        longTextUnits_ += units;
        // Long texts must come numbered 0, 1, 2 with no gap, and all of them together must fit
        // within MaxSheetText units.
        if (column != longTexts_.size() || longTextUnits_ > SheetBuilder::MaxSheetText) {
            throw WorkbookDefect(QStringLiteral("лист передан с ошибкой (тексты не по порядку)"));
        }
        longTexts_.push_back(std::move(text));
    } else {
        sheet_.setCell(row, column, text);
    }
}
