#pragma once

#include "sheet/packed_rows.h"

#include <QStringList>
#include <unordered_map>
#include <vector>

// Where cells go on to as a reader meets them, instead of into a sheet.
class CellSink {
public:
    virtual ~CellSink() = default;
    virtual void cell(quint64 row, quint64 column, const QString& text) = 0;
    // Something the user should know of the sheet that was read whole all the
    // same, such as formula cells saved without their values.
    virtual void notice(const QString& text) = 0;
};

// Collects cells as a reader meets them, within the limits of a real sheet,
// so that a hostile file cannot make it allocate without bound; or checks
// them against those limits and hands them on to a sink as they come.
class SheetBuilder {
public:
    explicit SheetBuilder(CellSink* forward = nullptr) : forward_(forward) {}

    // 0-based position; empty texts take no room. Raises WorkbookDefect.
    void setCell(quint64 row, quint64 column, const QString& text);
    // Hands a notice on to the sink, or keeps it.
    void notice(const QString& text);
    // The sheet collected; empty when the cells went on to a sink.
    SheetRows take();
    QStringList takeNotices() { return std::move(notices_); }
    // How many rows the cells so far reach down to.
    std::size_t rowsSoFar() const {
        return forward_ != nullptr ? forwardedLengths_.size() : rows_.size();
    }

    static constexpr quint64 MaxRows = 1048576; // the largest sheet Excel makes
    static constexpr quint64 MaxColumns = 16384;
    static constexpr quint64 MaxCellSlots = 20000000;
    static constexpr qsizetype MaxCellText = 32767; // what an Excel cell holds
    // The text a sheet may hold in all, a long text shared by many cells
    // counted once: far beyond any list of accounts, far below the memory
    // a workstation has.
    static constexpr qint64 MaxSheetText = 100'000'000;
    // Work spent writing cells again into rows already holding cells after
    // them, which a real file never does at any scale.
    static constexpr qint64 MaxRewriteWork = 100'000'000;

private:
    // Makes room for the cell in the row's length, counting slots.
    void extendRow(quint64 row, quint64 column, qsizetype length);
    // Counts the cell's text against the sheet's bound.
    void countText(quint64 row, quint64 column, const QString& text);

    CellSink* forward_;
    SheetRows rows_;
    QStringList notices_;
    std::vector<quint32> forwardedLengths_; // each row's length, when cells go on
    quint64 slots_ = 0;
    qint64 text_ = 0;
    qint64 rewriteWork_ = 0;
    // The long texts counted so far, kept so that their storage is not
    // reused by another text while they are known by it.
    std::unordered_map<const QChar*, QString> countedLongTexts_;
};

// "B12" for the 0-based row 11, column 1.
QString CellReference(quint64 row, quint64 column);
