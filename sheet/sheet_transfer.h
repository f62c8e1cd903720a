#pragma once

#include "sheet/sheet_rows.h"

#include <QByteArray>
#include <cstdio>

// How the reading child hands a sheet to its parent while it reads: one
// record per cell as the reader meets it (row, column, and the text's
// UTF-16 units with their count), then an end record. The parent builds the
// sheet from the records as they arrive, so reading and handing over overlap.
class CellStreamWriter : public CellSink {
public:
    explicit CellStreamWriter(std::FILE* out) : out_(out) {}
    void cell(quint64 row, quint64 column, const QString& text) override;
    void notice(const QString& text) override;
    // The end record: without it the parent takes the sheet as cut short.
    void finish();

private:
    std::FILE* out_;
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
    QByteArray pending_;
    qsizetype consumed_ = 0;
    SheetBuilder sheet_;
    bool ended_ = false;
};
