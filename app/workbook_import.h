#pragma once

#include "sheet/sheet_rows.h"
#include "sheet/workbook_reader.h"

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
    // An encrypted workbook whose password was missing, or given and wrong:
    // the window asks for it and reads again.
    bool passwordNeeded = false;
    bool passwordGiven = false;
};

// Reads the workbook and measures its columns; runs on a worker thread.
ImportedWorkbook ReadWorkbookForGrids(const QString& path, const QFont& font,
                                      const WorkbookReading& reading = {});

// Reads workbooks on a worker thread, one at a time; the window stays usable meanwhile.
class WorkbookImport : public QObject {
    Q_OBJECT
public:
    explicit WorkbookImport(QObject* parent = nullptr) : QObject(parent) {}
    ~WorkbookImport() override;

    using Reader =
        std::function<ImportedWorkbook(const QString&, const QFont&, const WorkbookReading&)>;

    bool isBusy() const { return worker_ != nullptr; }
    // Replaces ReadWorkbookForGrids, so that tests can hold a load open.
    void setReader(Reader reader) { reader_ = std::move(reader); }
    // Refused (false) while an import is busy. `password` opens an
    // encrypted workbook; it is kept by nothing once the read ends.
    bool start(const QString& path, const QFont& font, const QString& password = {});

Q_SIGNALS:
    void finished(const ImportedWorkbook& workbook);
    // Rows read so far by the busy import; sent from its worker, received on the window's thread.
    void rowsRead(qulonglong rows);

private:
    QThread* worker_ = nullptr;
    Reader reader_ = [](const QString& path, const QFont& font, const WorkbookReading& reading) {
        return ReadWorkbookForGrids(path, font, reading);
    };
};
