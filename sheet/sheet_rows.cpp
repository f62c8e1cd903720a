/*
 * Bounds every cell a reader reports by Excel's own limits and by totals for the whole sheet, then
 * either stores it in SheetRows or hands it to the sink. setCell checks the position, counts the
 * text with countText and the new slots with extendRow. When collecting, it also charges rewrites
 * into rows that already hold cells after the one written. The first limit passed raises
 * WorkbookDefect.
 */
#include "sheet/sheet_rows.h"

#include "sheet/workbook_error.h"

#include <algorithm>

namespace {

// "32 767": digits grouped by threes, as a Russian text writes them.
QString grouped(qint64 number) {
    QString digits = QString::number(number);
    // Spaces go in from the right every three digits, so 100000000 becomes "100 000 000"; the loop
    // stops before position 0, so no space leads.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) {
        digits.insert(at, QLatin1Char(' '));
    }
    return digits;
}

} // namespace

void SheetBuilder::setCell(quint64 row, quint64 column, const QString& text) {
    // The bounds are checked before the empty-text return, so even an empty cell outside the sheet
    // fails.
    if (row >= MaxRows || column >= MaxColumns) {
        throw WorkbookDefect(
            QStringLiteral("ячейка за пределами листа Excel (строка %1, столбец %2)")
                .arg(row + 1)
                .arg(column + 1));
    }
    if (text.isEmpty()) {
        return;
    }
    countText(row, column, text);
    if (forward_ != nullptr) {
        if (row >= forwardedLengths_.size()) {
            forwardedLengths_.resize(row + 1);
        }
        // Forwarded rows keep only their lengths: the sink holds the text, and the lengths let
        // extendRow count slots the same way in both modes.
        quint32& length = forwardedLengths_[row];
        extendRow(row, column, length);
        length = std::max<quint32>(length, quint32(column + 1));
        forward_->cell(row, column, text);
        return;
    }
    if (row >= rows_.size()) {
        rows_.resize(row + 1);
    }
    const qsizetype length = rows_.rowLength(row);
    if (qsizetype(column) < length) {
        // Written again, or out of order: the rest of the row moves.
        rewriteWork_ += length + rows_.rowTextSize(row);
        if (rewriteWork_ > MaxRewriteWork) {
            throw WorkbookDefect(QStringLiteral("файл повреждён (ячейки листа записаны повторно)"));
        }
    }
    extendRow(row, column, length);
    rows_.setCell(row, qsizetype(column), text);
}

void SheetBuilder::countText(quint64 row, quint64 column, const QString& text) {
    if (text.size() > MaxCellText) {
        throw WorkbookDefect(QStringLiteral("в ячейке %1 больше %2 знаков — столько ячейка "
                                            "Excel не вмещает")
                                 .arg(CellReference(row, column), grouped(MaxCellText)));
    }
    if (text.size() >= SheetRows::LongText) {
        // The key is where the characters are kept: a text shared with an earlier cell finds its
        // entry and is not counted again, while an equal text held apart is counted.
        if (!countedLongTexts_.try_emplace(text.constData(), text).second) {
            return; // a shared string of the workbook, counted at its first cell
        }
    }
    text_ += text.size();
    if (text_ > MaxSheetText) {
        throw WorkbookDefect(QStringLiteral("в листе больше %1 знаков текста — такой лист не "
                                            "читается")
                                 .arg(grouped(MaxSheetText)));
    }
}

QString CellReference(quint64 row, quint64 column) {
    QString letters;
    // Bijective base 26: column 0 gives "A", 25 "Z", 26 "AA"; column 27 starts at n = 28, giving
    // "B" and then "A" before it, "AB".
    for (quint64 n = column + 1; n > 0; n = (n - 1) / 26) {
        letters.prepend(QChar(char16_t(u'A' + (n - 1) % 26)));
    }
    return letters + QString::number(row + 1);
}

void SheetBuilder::extendRow(quint64, quint64 column, qsizetype length) {
    if (column < quint64(length)) {
        return;
    }
    // Counts the slots from the row's end up to the cell: length 3 and column 5 add 3, for columns
    // 3, 4 and 5.
    slots_ += column + 1 - length;
    if (slots_ > MaxCellSlots) {
        throw WorkbookDefect(
            QStringLiteral("лист слишком велик (больше %1 ячеек)").arg(MaxCellSlots));
    }
}

void SheetBuilder::notice(const QString& text) {
    if (forward_ != nullptr) {
        forward_->notice(text);
    } else {
        notices_ << text;
    }
}

SheetRows SheetBuilder::take() {
    return std::move(rows_);
}
