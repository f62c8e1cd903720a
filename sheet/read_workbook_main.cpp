// kestrane-read-workbook FILE: the child process that reads a workbook for
// Kestrane. The parsing libraries run here, under the limits its parent
// set, so that a file that crashes or exhausts them costs only this process.
// Exit 0: the sheet's cells streamed on standard output as they are read;
// 1: the cause on standard error.
#include "sheet/sheet_transfer.h"
#include "sheet/workbook_error.h"
#include "sheet/workbook_parser.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: kestrane-read-workbook FILE\n", stderr);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    // Large writes: a sheet is millions of small records.
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 18);
    try {
        CellStreamWriter cells(stdout);
        ParseWorkbook(path, cells);
        cells.finish();
        // Ends without taking apart what the readers built: the parent waits.
        std::_Exit(std::fflush(stdout) == 0 ? 0 : 2);
    } catch (const WorkbookError& error) {
        std::fputs(error.what(), stderr);
        return 1;
    }
}
