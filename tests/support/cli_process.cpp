/*
 * Starts a child process in a test environment, feeds it standard input and gathers how it ended
 * and what it printed into a CliResult, taking the journal path the CLI reports on standard error
 * out of err and into journal. RunProcess takes its base variables from TestProcessEnvironment,
 * which points the data and cache folders at TestDataHome and TestCacheHome. WritePasswordFile
 * makes the files that --password-file reads.
 */
#include "tests/support/cli_process.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

CliResult RunProcess(const QString& program, const QStringList& arguments, const QByteArray& input,
                     const QString& workingDirectory, const QStringList& environment) {
    QProcess process;
    QProcessEnvironment variables = TestProcessEnvironment();
    for (const QString& variable : environment) {
        // Each entry is split at its first '=', so "A=b=c" sets A to "b=c", and an entry with no
        // '=' sets that name to an empty value.
        variables.insert(variable.section(QLatin1Char('='), 0, 0),
                         variable.section(QLatin1Char('='), 1));
    }
    process.setProcessEnvironment(variables);
    if (!workingDirectory.isEmpty()) {
        process.setWorkingDirectory(workingDirectory);
    }
    process.start(program, arguments);
    // The write channel is closed before waiting, so a program that reads standard input to its
    // end meets end of file instead of blocking until the timeout.
    process.write(input);
    process.closeWriteChannel();
    // 120000 ms is the two-minute limit; on a timeout the test records a failure but still
    // collects whatever output there is.
    EXPECT_TRUE(process.waitForFinished(120000)) << program.toStdString();
    CliResult result;
    // A crash has no meaningful exit code, so it is reported as -1.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    result.out = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    result.err = QString::fromUtf8(process.readAllStandardError());
    static const QRegularExpression journalLine(QStringLiteral("Журнал запуска: ([^\n]*)\n"));
    if (const QRegularExpressionMatch match = journalLine.match(result.err); match.hasMatch()) {
        result.journal = match.captured(1);
        // Removing the matched line leaves err holding only the program's other diagnostics.
        result.err.remove(match.capturedStart(), match.capturedLength());
    }
    return result;
}

QProcessEnvironment TestProcessEnvironment() {
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    // Journals of test runs stay out of the user's own data folder.
    variables.insert(QStringLiteral("XDG_DATA_HOME"), TestDataHome());
    // The controller a test's runs found is the test's own to remember.
    variables.insert(QStringLiteral("XDG_CACHE_HOME"), TestCacheHome());
    return variables;
}

QString TestDataHome() {
    // A fixed path, shared by every test process, unlike the cache folder below.
    return QDir::temp().filePath(QStringLiteral("kestrane-test-data"));
}

QString TestCacheHome() {
    // Static, so it is created once per test process with a unique suffix: every run a test
    // process starts shares one cache, and the folder goes away when the process exits.
    static const QTemporaryDir folder(
        QDir::temp().filePath(QStringLiteral("kestrane-test-cache-")));
    return folder.path();
}

QString WritePasswordFile(const QString& path, const QByteArray& password) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The newline makes the password exactly the file's first line.
    file.write(password + '\n');
    return path;
}
