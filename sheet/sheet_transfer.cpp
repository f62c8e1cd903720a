#include "sheet/sheet_transfer.h"

#include <cstring>

namespace {

constexpr char Mark[8] = {'K', 'S', 'H', 'E', 'E', 'T', '1', '\n'};

void writeCount(std::FILE* out, quint32 count) {
    std::fwrite(&count, sizeof count, 1, out);
}

// Reads forward through the bytes, refusing to step past their end.
class Cursor {
public:
    explicit Cursor(const QByteArray& bytes) : at_(bytes.constData()), end_(at_ + bytes.size()) {}

    bool count(quint32& value) { return take(&value, sizeof value); }
    bool text(QString& value, quint32 units) {
        const qsizetype bytes = qsizetype(units) * 2;
        if (end_ - at_ < bytes) {
            return false;
        }
        value = QString(reinterpret_cast<const QChar*>(at_), units);
        at_ += bytes;
        return true;
    }
    bool skipMark() {
        if (end_ - at_ < qsizetype(sizeof Mark) || std::memcmp(at_, Mark, sizeof Mark) != 0) {
            return false;
        }
        at_ += sizeof Mark;
        return true;
    }
    bool atEnd() const { return at_ == end_; }
    qsizetype left() const { return end_ - at_; }

private:
    bool take(void* into, qsizetype size) {
        if (end_ - at_ < size) {
            return false;
        }
        std::memcpy(into, at_, size);
        at_ += size;
        return true;
    }

    const char* at_;
    const char* end_;
};

} // namespace

void WriteSheetRows(std::FILE* out, const SheetRows& rows) {
    std::fwrite(Mark, 1, sizeof Mark, out);
    writeCount(out, quint32(rows.size()));
    for (const QStringList& cells : rows) {
        writeCount(out, quint32(cells.size()));
        for (const QString& cell : cells) {
            writeCount(out, quint32(cell.size()));
            std::fwrite(cell.utf16(), 2, cell.size(), out);
        }
    }
}

bool ReadSheetRows(const QByteArray& bytes, SheetRows& rows) {
    Cursor cursor(bytes);
    quint32 rowCount = 0;
    // Every row takes at least its count's four bytes: a count beyond that
    // is a damaged hand-over, not a reason to allocate.
    if (!cursor.skipMark() || !cursor.count(rowCount) || rowCount > cursor.left() / 4) {
        return false;
    }
    rows.clear();
    rows.reserve(rowCount);
    for (quint32 row = 0; row < rowCount; ++row) {
        quint32 cellCount = 0;
        if (!cursor.count(cellCount) || cellCount > cursor.left() / 4) {
            return false;
        }
        QStringList cells;
        cells.reserve(cellCount);
        for (quint32 cell = 0; cell < cellCount; ++cell) {
            quint32 units = 0;
            QString text;
            if (!cursor.count(units) || !cursor.text(text, units)) {
                return false;
            }
            cells << std::move(text);
        }
        rows.push_back(std::move(cells));
    }
    return cursor.atEnd();
}
