// kestrane-read-workbook FILE: the child process that reads a workbook for
// Kestrane. The parsing libraries run here, under the limits its parent
// set, so that a file that crashes or exhausts them costs only this process.
// A password for an encrypted workbook comes as the first line of standard
// input, never on the command line, where every user could see it.
// Exit 0: the sheet's cells streamed on standard output as they are read;
// 1: the cause on standard error; 3: a password is needed and none was
// given; 4: the password given is not the workbook's.
#include "sheet/sheet_transfer.h"
#include "sheet/workbook_error.h"
#include "sheet/workbook_parser.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: kestrane-read-workbook FILE\n", stderr);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    char line[1024] = {};
    const QString password =
        std::fgets(line, sizeof line, stdin) != nullptr
            ? QString::fromUtf8(line).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'))
            : QString();
    explicit_bzero(line, sizeof line); // the password is held by `password` alone
    // Large writes: a sheet is millions of small records.
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 18);
    try {
        CellStreamWriter cells(stdout);
        ParseWorkbook(path, cells, password);
        cells.finish();
        // Ends without taking apart what the readers built: the parent waits.
        std::_Exit(std::fflush(stdout) == 0 ? 0 : 2);
    } catch (const WorkbookPasswordError& error) {
        std::fputs(error.what(), stderr);
        return error.passwordGiven() ? 4 : 3;
    } catch (const WorkbookError& error) {
        std::fputs(error.what(), stderr);
        return 1;
    }
}
