#pragma once

#include "sheet/sheet_rows.h"

#include <QByteArray>
#include <cstdio>
#include <unordered_map>
#include <utility>
#include <vector>

// How the reading child hands a sheet to its parent while it reads: one
// record per cell as the reader meets it (row, column, and the text's
// UTF-16 units with their count), then an end record. A long text that the
// reader hands over again (a shared string of the workbook) crosses once,
// in a record of its own, and the cells then name it by its number. The
// parent builds the sheet from the records as they arrive, so reading and
// handing over overlap.
class CellStreamWriter : public CellSink {
public:
    explicit CellStreamWriter(std::FILE* out) : out_(out) {}
    void cell(quint64 row, quint64 column, const QString& text) override;
    void notice(const QString& text) override;
    // The end record: without it the parent takes the sheet as cut short.
    void finish();

private:
    void record(quint32 row, quint32 column, const QString& text);

    std::FILE* out_;
    // Each long text sent, by where its characters are kept, with its
    // number; kept alive so that the place names no other text.
    std::unordered_map<const QChar*, std::pair<quint32, QString>> sent_;
};

class CellStreamReader {
public:
    // Takes the next bytes of the stream. Raises WorkbookDefect when they
    // break the form or a sheet's limits.
    void feed(const QByteArray& bytes);
    // Whether the end record came, and nothing after it.
    bool complete() const { return ended_ && pending_.size() == consumed_; }
    SheetRows take() { return sheet_.take(); }
    QStringList takeNotices() { return sheet_.takeNotices(); }
    std::size_t rowsSoFar() const { return sheet_.rowsSoFar(); }

private:
    void takeText(quint32 row, quint32 column, quint32 units, const char* at);

    QByteArray pending_;
    qsizetype consumed_ = 0;
    SheetBuilder sheet_;
    std::vector<QString> longTexts_; // by number, as the child sent them
    qint64 longTextUnits_ = 0;
    bool ended_ = false;
};
