/*
 * Splits a BIFF workbook stream into records, gathering each record and the CONTINUE records after
 * it as segments, and reads a record's data across those segments as little-endian numbers and
 * strings. BiffRecordStream::next walks record headers from its current offset and leaves the
 * offset at the first record that is not a CONTINUE. BiffReader then takes one BiffRecord and
 * keeps a cursor made of a segment index and an offset within that segment. Any read past the last
 * segment throws WorkbookDefect through truncated(). Segments are views into the stream, so the
 * stream must outlive both the record and its reader.
 */
#include "sheet/biff_records.h"

#include "sheet/workbook_error.h"

#include <cstring>

namespace {

constexpr quint16 ContinueRecord = 0x003C;

[[noreturn]] void truncated() {
    throw WorkbookDefect(QStringLiteral("файл повреждён (запись листа обрывается)"));
}

} // namespace

// Peeks at the header without moving the offset, and gives false when fewer than four bytes are
// left.
bool BiffRecordStream::header(quint16& type, quint16& length) const {
    if (at_ + 4 > stream_.size()) {
        return false;
    }
    std::memcpy(&type, stream_.constData() + at_, 2);
    std::memcpy(&length, stream_.constData() + at_ + 2, 2);
    return true;
}

bool BiffRecordStream::next(BiffRecord& record) {
    quint16 length = 0;
    if (!header(record.type, length)) {
        return false;
    }
    record.segments.clear();
    do {
        // A record whose stated length runs past the stream throws rather than being cut short.
        if (at_ + 4 + length > stream_.size()) {
            truncated();
        }
        record.segments.emplace_back(stream_.constData() + at_ + 4, length);
        at_ += 4 + length;
        quint16 type = 0;
        // The loop ends at the first header that is not a CONTINUE, and at_ is left on it, so the
        // next call starts there.
        if (!header(type, length) || type != ContinueRecord) {
            break;
        }
    } while (true);
    return true;
}

BiffReader::BiffReader(const BiffRecord& record)
    : segments_(record.segments), bytesAfter_(record.segments.size(), 0) {
    // Filled from the back: segments of sizes 10, 5 and 3 give bytesAfter_ values of 8, 3 and 0.
    for (std::size_t i = segments_.size(); i-- > 1;) {
        bytesAfter_[i - 1] = bytesAfter_[i] + segments_[i].size();
    }
}

bool BiffReader::atSegmentEnd() const {
    return segment_ < segments_.size() && at_ == segments_[segment_].size();
}

quint8 BiffReader::nextByte() {
    // Numbers may straddle two segments: they are read a byte at a time.
    while (atSegmentEnd() && segment_ + 1 < segments_.size()) {
        ++segment_;
        at_ = 0;
    }
    if (segment_ >= segments_.size() || at_ >= segments_[segment_].size()) {
        truncated();
    }
    return quint8(segments_[segment_][at_++]);
}

quint8 BiffReader::u8() {
    return nextByte();
}

quint16 BiffReader::u16() {
    // The low byte is read into its own variable first, because C++ does not fix the order in
    // which an expression's operands are evaluated. For example, bytes 34 12 give 0x1234.
    const quint8 low = u8();
    return quint16(low | (quint16(u8()) << 8));
}

quint32 BiffReader::u32() {
    const quint16 low = u16();
    return low | (quint32(u16()) << 16);
}

double BiffReader::f64() {
    const quint64 bits = u32() | (quint64(u32()) << 32);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void BiffReader::skip(qsizetype bytes) {
    while (bytes > 0) {
        while (atSegmentEnd() && segment_ + 1 < segments_.size()) {
            ++segment_;
            at_ = 0;
        }
        // Skipping zero bytes never throws, even at the end of the data.
        if (segment_ >= segments_.size() || atSegmentEnd()) {
            truncated();
        }
        const qsizetype step = std::min(bytes, segments_[segment_].size() - at_);
        at_ += step;
        bytes -= step;
    }
}

qsizetype BiffReader::remaining() const {
    if (segment_ >= segments_.size()) {
        return 0;
    }
    // For example, an offset of 4 in a first segment of 10 bytes, with bytesAfter_ of 8, gives 14.
    return segments_[segment_].size() - at_ + bytesAfter_[segment_];
}

QString BiffReader::characters(quint32 count, bool twoBytes) {
    // Compared against the bytes that remain before reserve, so a huge count in a damaged file
    // cannot make a large allocation.
    if (qsizetype(count) > remaining()) {
        truncated(); // before anything is allocated for it
    }
    QString text;
    text.reserve(count);
    while (quint32(text.size()) < count) {
        if (atSegmentEnd()) {
            // The string goes on in the next segment, which starts with its
            // own flags byte: the characters may change width there.
            if (segment_ + 1 >= segments_.size()) {
                truncated();
            }
            ++segment_;
            at_ = 0;
            // The flags byte is read at the new segment's offset 0 and is not counted among the
            // characters.
            twoBytes = (u8() & 0x01) != 0;
            continue;
        }
        const QByteArrayView current = segments_[segment_];
        if (twoBytes) {
            if (at_ + 2 > current.size()) {
                truncated();
            }
            text += QChar(char16_t(quint8(current[at_]) | (quint8(current[at_ + 1]) << 8)));
            at_ += 2;
        } else {
            text += QChar(char16_t(quint8(current[at_])));
            at_ += 1;
        }
    }
    return text;
}

QString BiffReader::shortString() {
    const quint8 count = u8();
    const bool twoBytes = (u8() & 0x01) != 0;
    return characters(count, twoBytes);
}

QString BiffReader::string() {
    const quint16 count = u16();
    const bool twoBytes = (u8() & 0x01) != 0;
    return characters(count, twoBytes);
}

QString BiffReader::extendedString() {
    const quint16 count = u16();
    const quint8 flags = u8();
    // The run count and the phonetic size come before the characters in the data, but what they
    // count comes after them: four bytes per run, then the phonetic bytes.
    const quint16 runs = (flags & 0x08) != 0 ? u16() : 0;
    const quint32 phonetic = (flags & 0x04) != 0 ? u32() : 0;
    QString text = characters(count, (flags & 0x01) != 0);
    skip(qsizetype(runs) * 4);
    skip(phonetic);
    return text;
}
