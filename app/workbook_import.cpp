#include "app/workbook_import.h"

#include "sheet/workbook_error.h"
#include "sheet/workbook_reader.h"

#include <QDir>
#include <QFontMetrics>
#include <QThread>
#include <memory>

namespace {

// A column is fitted to its text only up to a narrow width, which a line's
// first hundred characters pass in any font: a long cell (up to 32 767
// characters, and many of them) is not measured whole.
int widthOf(const QFontMetrics& metrics, const QString& line) {
    constexpr qsizetype Measured = 100;
    return metrics.horizontalAdvance(line.size() <= Measured ? line : line.left(Measured));
}

std::vector<int> widestTexts(const SheetRows& rows, const QFont& font) {
    const QFontMetrics metrics(font);
    std::vector<int> widths;
    // The user grid drops an empty first object row before it sizes columns.
    const bool dropSecond = rows.size() > 1 && rows.cellView(1, 0).isEmpty();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (row == 1 && dropSecond) {
            continue;
        }
        const qsizetype length = rows.rowLength(row);
        if (widths.size() < std::size_t(length)) {
            widths.resize(length, 0);
        }
        for (qsizetype column = 0; column < length; ++column) {
            // Measured where the sheet keeps it: no copy per cell.
            const QStringView view = rows.cellView(row, column);
            const QString text = QString::fromRawData(view.data(), view.size());
            if (!text.contains(QLatin1Char('\n'))) { // most cells: no split, no copies
                widths[column] = std::max(widths[column], widthOf(metrics, text));
                continue;
            }
            for (const QString& line : text.split(QLatin1Char('\n'))) {
                widths[column] = std::max(widths[column], widthOf(metrics, line));
            }
        }
    }
    return widths;
}

} // namespace

ImportedWorkbook ReadWorkbookForGrids(const QString& path, const QFont& font,
                                      const WorkbookReading& reading) {
    ImportedWorkbook workbook;
    workbook.path = path;
    try {
        workbook.rows = ReadWorkbook(path, workbook.notices, reading);
        if (!workbook.rows.empty()) {
            workbook.sheetA1Text = workbook.rows.cell(0, 0);
            workbook.sheetB1Text = workbook.rows.cell(0, 1);
        }
        workbook.textWidths = widestTexts(workbook.rows, font);
    } catch (const WorkbookPasswordError& error) {
        workbook.error = error.message();
        workbook.passwordNeeded = true;
        workbook.passwordGiven = error.passwordGiven();
    } catch (const WorkbookError& error) {
        workbook.error = error.message();
        workbook.rows = {};
    } catch (const std::bad_alloc&) {
        workbook.error = QStringLiteral("Не удалось прочитать файл «%1»: не хватает памяти")
                             .arg(QDir::toNativeSeparators(path));
        workbook.rows = {};
    }
    return workbook;
}

WorkbookImport::~WorkbookImport() {
    if (worker_ != nullptr) {
        worker_->wait();
    }
}

bool WorkbookImport::start(const QString& path, const QFont& font, const QString& password) {
    if (isBusy()) {
        return false;
    }
    auto result = std::make_shared<ImportedWorkbook>();
    // The signal crosses to the window's thread queued, as this object lives there.
    const auto told = [this](std::size_t rows) { Q_EMIT rowsRead(qulonglong(rows)); };
    worker_ = QThread::create(
        [result, path, font, reading = WorkbookReading{password, told}, read = reader_] {
            try {
                *result = read(path, font, reading);
            } catch (const std::exception& error) {
                // A read that fails in a way nobody foresaw fails the load, not the program.
                result->path = path;
                result->error =
                    QStringLiteral("Не удалось прочитать файл «%1»: непредвиденная ошибка (%2)")
                        .arg(QDir::toNativeSeparators(path), QString::fromUtf8(error.what()));
            }
        });
    connect(worker_, &QThread::finished, this, [this, result] {
        worker_->deleteLater();
        worker_ = nullptr;
        Q_EMIT finished(*result);
    });
    worker_->start();
    return true;
}
