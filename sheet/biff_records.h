#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// The record stream of a BIFF8 workbook (the Workbook stream of an .xls):
// records of a 2-byte type and a 2-byte length, data too long for one
// record going on in CONTINUE records.
struct BiffRecord {
    quint16 type = 0;
    // The record's data, then that of each CONTINUE record after it.
    std::vector<QByteArrayView> segments;
};

class BiffRecordStream {
public:
    explicit BiffRecordStream(const QByteArray& stream) : stream_(stream) {}

    // Moves to the record at this offset of the stream.
    void seek(qsizetype offset) { at_ = offset; }
    // The next record with its CONTINUE records; false at the stream's end.
    // Raises WorkbookDefect for a record that runs past the end.
    bool next(BiffRecord& record);

private:
    bool header(quint16& type, quint16& length) const;

    const QByteArray& stream_;
    qsizetype at_ = 0;
};

// Reads a record's data across its CONTINUE segments. Every read is
// bounded: reading past the end raises WorkbookDefect.
class BiffReader {
public:
    explicit BiffReader(const BiffRecord& record);

    quint8 u8();
    quint16 u16();
    quint32 u32();
    double f64();
    void skip(qsizetype bytes);
    qsizetype remaining() const;

    // A string of `count` characters of one or two bytes each. At a
    // segment's boundary the string goes on with a new flags byte.
    QString characters(quint32 count, bool twoBytes);
    // The string forms: a 1- or 2-byte count, a flags byte, the characters,
    // and, in the shared string table, rich-text runs and phonetic data.
    QString shortString();    // ShortXLUnicodeString
    QString string();         // XLUnicodeString
    QString extendedString(); // XLUnicodeRichExtendedString

private:
    quint8 nextByte();
    bool atSegmentEnd() const;

    std::vector<QByteArrayView> segments_;
    // Bytes in the segments after each one, so that what remains is known
    // at once: a record of many CONTINUE segments is read in linear time.
    std::vector<qsizetype> bytesAfter_;
    std::size_t segment_ = 0;
    qsizetype at_ = 0;
};
