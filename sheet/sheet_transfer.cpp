#include "sheet/sheet_transfer.h"

#include "sheet/workbook_error.h"

#include <cstring>

namespace {

constexpr quint32 EndMark = 0xFFFFFFFF;
constexpr quint32 NoticeMark = 0xFFFFFFFE; // a row no sheet has
constexpr qsizetype RecordHead = 3 * sizeof(quint32);

quint32 countAt(const char* at) {
    quint32 value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

} // namespace

void CellStreamWriter::cell(quint64 row, quint64 column, const QString& text) {
    const quint32 head[3] = {quint32(row), quint32(column), quint32(text.size())};
    std::fwrite(head, sizeof head, 1, out_);
    std::fwrite(text.utf16(), 2, text.size(), out_);
}

void CellStreamWriter::notice(const QString& text) {
    cell(NoticeMark, NoticeMark, text);
}

void CellStreamWriter::finish() {
    const quint32 end[3] = {EndMark, EndMark, 0};
    std::fwrite(end, sizeof end, 1, out_);
}

void CellStreamReader::feed(const QByteArray& bytes) {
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
        if (pending_.size() - consumed_ - RecordHead < units * 2) {
            break;
        }
        QString text(reinterpret_cast<const QChar*>(at + RecordHead), units);
        if (row == NoticeMark && column == NoticeMark) {
            sheet_.notice(text);
        } else {
            sheet_.setCell(row, column, std::move(text));
        }
        consumed_ += RecordHead + units * 2;
    }
    if (consumed_ > (1 << 20)) { // keep the unread rest only
        pending_.remove(0, consumed_);
        consumed_ = 0;
    }
}
