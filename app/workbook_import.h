#pragma once

#include "sheet/sheet_rows.h"

#include <QFont>
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class QThread;

// A workbook read for the grids, with what the window needs to show it
// without measuring 100 000 rows on its own thread.
struct ImportedWorkbook {
    QString path;
    SheetRows rows;
    QString sheetA1Text;
    QString sheetB1Text;
    // Each column's widest text in the user grid's font, over the rows as the
    // user grid will hold them (an empty first object row dropped).
    std::vector<int> textWidths;
    QString error;       // why the file could not be read; empty when it was
    QStringList notices; // what the user should know of a sheet read all the same
};

// Tells now and then how many rows of the workbook have been read.
using RowsRead = std::function<void(std::size_t)>;

// Reads the workbook and measures its columns; runs on a worker thread.
ImportedWorkbook ReadWorkbookForGrids(const QString& path, const QFont& font,
                                      const RowsRead& rowsRead = {});

// Reads workbooks on a worker thread, one at a time; the window stays usable meanwhile.
class WorkbookImport : public QObject {
    Q_OBJECT
public:
    explicit WorkbookImport(QObject* parent = nullptr) : QObject(parent) {}
    ~WorkbookImport() override;

    using Reader = std::function<ImportedWorkbook(const QString&, const QFont&, const RowsRead&)>;

    bool isBusy() const { return worker_ != nullptr; }
    // Replaces ReadWorkbookForGrids, so that tests can hold a load open.
    void setReader(Reader reader) { reader_ = std::move(reader); }
    // Refused (false) while an import is busy.
    bool start(const QString& path, const QFont& font);

Q_SIGNALS:
    void finished(const ImportedWorkbook& workbook);
    // Rows read so far by the busy import; sent from its worker, received on the window's thread.
    void rowsRead(qulonglong rows);

private:
    QThread* worker_ = nullptr;
    Reader reader_ = [](const QString& path, const QFont& font, const RowsRead& rowsRead) {
        return ReadWorkbookForGrids(path, font, rowsRead);
    };
};
