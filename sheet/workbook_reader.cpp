#include "sheet/workbook_reader.h"

#include "config/system_error_text.h"
#include "sheet/sheet_transfer.h"
#include "sheet/workbook_error.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// What the reading child may take: a real workbook needs far less, a
// hostile one is cut off and reported as damaged. KESTRANE_READER_MEMORY_MB
// sets another bound on its address space.
constexpr rlim_t DefaultMemoryLimit = rlim_t(3) << 30;

rlim_t memoryLimit() {
    bool ok = false;
    const qint64 megabytes = qEnvironmentVariableIntValue("KESTRANE_READER_MEMORY_MB", &ok);
    return ok && megabytes > 0 ? rlim_t(megabytes) << 20 : DefaultMemoryLimit;
}
constexpr rlim_t CpuSeconds = 120;
constexpr int WallSeconds = 180;

QString failure(const QString& path, const QString& cause) {
    return QStringLiteral("Не удалось прочитать файл «%1»: %2")
        .arg(QDir::toNativeSeparators(path), cause);
}

// Beside the running program in an unpacked copy, in ../libexec/kestrane
// when installed, in the build tree where the build put it.
QString readerProgram() {
    const QDir program =
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).dir();
    for (const QString& place : {QStringLiteral("kestrane-read-workbook"),
                                 QStringLiteral("../libexec/kestrane/kestrane-read-workbook")}) {
        if (QString candidate = program.filePath(place); QFileInfo(candidate).isExecutable()) {
            return candidate;
        }
    }
    return QStringLiteral(KESTRANE_BUILT_READER);
}

void limitTheChild([[maybe_unused]] rlim_t memoryLimit) {
    // Runs in the child between fork and exec: system calls only.
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    setrlimit(RLIMIT_FSIZE, &none); // it writes to its pipes, never to a file
    const rlimit cpu{CpuSeconds, CpuSeconds};
    setrlimit(RLIMIT_CPU, &cpu);
#if !defined(__SANITIZE_ADDRESS__) && !defined(KESTRANE_SANITIZED)
    // A sanitizer reserves vast address space of its own.
    const rlimit memory{memoryLimit, memoryLimit};
    setrlimit(RLIMIT_AS, &memory);
#endif
}

// A pipe or a device would hold any reader for ever.
void requireRegularFile(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        throw WorkbookError(
            failure(path, QStringLiteral("файл не открывается: %1").arg(LastSystemErrorText())));
    }
    if (!S_ISREG(status.st_mode)) {
        throw WorkbookError(failure(path, QStringLiteral("это не обычный файл")));
    }
}

// Builds the sheet from the child's cells while it still reads, until it
// ends or its time is up. Raises WorkbookDefect for a stream beyond a sheet's limits.
void collectCells(QProcess& child, CellStreamReader& cells, const QString& path,
                  const std::function<void(std::size_t)>& rowsRead) {
    const QDeadlineTimer deadline{std::chrono::seconds(WallSeconds)};
    QElapsedTimer sinceTold; // the first rows are told at once, then ten times a second
    constexpr qint64 TellEveryMilliseconds = 100;
    while (child.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        if (child.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 1000)))) {
            cells.feed(child.readAllStandardOutput());
            if (rowsRead &&
                (!sinceTold.isValid() || sinceTold.elapsed() >= TellEveryMilliseconds)) {
                rowsRead(cells.rowsSoFar());
                sinceTold.restart();
            }
        }
    }
    if (child.state() != QProcess::NotRunning &&
        !child.waitForFinished(int(deadline.remainingTime()))) {
        throw WorkbookError(
            failure(path, QStringLiteral("чтение не закончилось за %1 секунд").arg(WallSeconds)));
    }
    cells.feed(child.readAllStandardOutput());
    if (rowsRead) {
        rowsRead(cells.rowsSoFar());
    }
}

// What the ended child says of the file; raises WorkbookError unless it read it whole.
void requireReadWhole(QProcess& child, const CellStreamReader& cells, const QString& path) {
    if (child.exitStatus() == QProcess::CrashExit) {
        throw WorkbookError(
            failure(path, QStringLiteral("файл повреждён (чтение прервано аварийно, сигнал %1)")
                              .arg(child.exitCode())));
    }
    if (child.exitCode() == 3 || child.exitCode() == 4) {
        throw WorkbookPasswordError(QString::fromUtf8(child.readAllStandardError()).trimmed(),
                                    child.exitCode() == 4);
    }
    if (child.exitCode() != 0) {
        const QString cause = QString::fromUtf8(child.readAllStandardError()).trimmed();
        throw WorkbookError(cause.isEmpty() ? failure(path, QStringLiteral("файл повреждён"))
                                            : cause);
    }
    if (!cells.complete()) {
        throw WorkbookError(failure(path, QStringLiteral("файл повреждён (лист не передан)")));
    }
}

} // namespace

SheetRows ReadWorkbook(const QString& path) {
    QStringList notices;
    return ReadWorkbook(path, notices);
}

SheetRows ReadWorkbook(const QString& path, QStringList& notices) {
    return ReadWorkbook(path, notices, WorkbookReading{});
}

SheetRows ReadWorkbook(const QString& path, QStringList& notices, const WorkbookReading& reading) {
    requireRegularFile(path);
    QProcess child;
    child.setChildProcessModifier([memory = memoryLimit()] { limitTheChild(memory); });
    child.start(readerProgram(), {path});
    if (!reading.password.isEmpty()) {
        child.write(reading.password.toUtf8() + '\n');
    }
    child.closeWriteChannel();
    if (!child.waitForStarted(30000)) {
        throw WorkbookError(
            failure(path, QStringLiteral("не запускается программа чтения %1: %2")
                              .arg(child.program(), QStringLiteral("программа не найдена или не "
                                                                   "может быть запущена"))));
    }
    CellStreamReader cells;
    try {
        collectCells(child, cells, path, reading.rowsRead);
    } catch (const WorkbookDefect& defect) {
        child.kill();
        child.waitForFinished();
        throw WorkbookError(failure(path, defect.cause()));
    } catch (const std::bad_alloc&) {
        // Bounded as the sheet is, the machine may still be short of memory:
        // the program goes on without the file.
        child.kill();
        child.waitForFinished();
        throw WorkbookError(failure(path, QStringLiteral("не хватает памяти для чтения файла")));
    } catch (...) {
        child.kill();
        child.waitForFinished();
        throw;
    }
    requireReadWhole(child, cells, path);
    notices = cells.takeNotices();
    return cells.take();
}
