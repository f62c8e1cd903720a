// Peak memory of holding a large user sheet, in kestrane-cli and in the window:
//   QT_QPA_PLATFORM=offscreen build/bench/sheet_memory [ROWS] [COLUMNS]
// writes a user workbook of ROWS rows (100 000 by default) of the first
// COLUMNS user columns (13 by default). kestrane-cli loads it and then finds no controller (a
// closed port on loopback), so its peak is that of the loaded sheet; then the window loads it as a
// user would. Both read the workbook in a child process of their own, whose memory is not counted
// here.
#include "app/main_window.h"
#include "app/sheet_grid.h"
#include "bench/user_workbook.h"
#include "sheet/column_tables.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The peak resident size of process `pid` (or "self") so far, in megabytes.
double peakMegabytes(const QString& pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    return -1;
}

// The process IDs of the children of process `pid`.
QStringList childrenOf(const QString& pid) {
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (!children.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromLatin1(children.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

struct Peaks {
    double process = 0;
    double reader = 0; // its workbook-reading child
};

// kestrane-cli's peak and its reading child's: VmHWM only grows, so the
// last reading before a process ends is its peak.
Peaks cliPeaks(const QString& workbook) {
    QProcess cli;
    cli.start(QApplication::applicationDirPath() + QStringLiteral("/../cli/kestrane-cli"),
              {QStringLiteral("users"), workbook, QStringLiteral("--domain"),
               QStringLiteral("bench.invalid"), QStringLiteral("--server"),
               QStringLiteral("ldaps://127.0.0.1:9")});
    Peaks peaks;
    if (!cli.waitForStarted()) {
        return peaks;
    }
    const QString pid = QString::number(cli.processId());
    while (!cli.waitForFinished(10)) {
        peaks.process = std::max(peaks.process, peakMegabytes(pid));
        for (const QString& child : childrenOf(pid)) {
            peaks.reader = std::max(peaks.reader, peakMegabytes(child));
        }
    }
    return peaks;
}

double windowPeak(const QString& workbook, const QString& folder, int rows) {
    MainWindow window(folder + QStringLiteral("/settings.ini"));
    window.show();
    window.loadDroppedWorkbook(workbook);
    QElapsedTimer clock;
    clock.start();
    while (window.isImportBusy() ||
           window.findChild<SheetGrid*>(QStringLiteral("AdvStringGrid1"))->gridRowCount() < rows) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        if (clock.elapsed() > 600000) {
            return -1;
        }
    }
    return peakMegabytes(QStringLiteral("self"));
}

// Writes the workbook in a child process: the writer keeps every cell in
// memory, which must not count in this process's peak.
QString writeWorkbookApart(const QString& folder, int rows, int columns) {
    const pid_t writer = ::fork();
    if (writer == 0) {
        WriteUserWorkbook(folder, rows, columns);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(writer, &status, 0);
    return folder + QStringLiteral("/users-%1.xlsx").arg(rows);
}

} // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int columns =
        std::clamp(argc > 2 ? std::atoi(argv[2]) : 13, 1, static_cast<int>(UserColumns().size()));
    QTemporaryDir folder;
    const QString workbook = writeWorkbookApart(folder.path(), rows, columns);
    QApplication application(argc, argv);
    std::printf("%d rows x %d columns; peak resident size:\n", rows, columns);
    const Peaks cli = cliPeaks(workbook);
    std::printf("  kestrane-cli  %6.1f MB (its reading child %.1f MB)\n", cli.process, cli.reader);
    std::printf("  window        %6.1f MB\n", windowPeak(workbook, folder.path(), rows));
    return 0;
}
