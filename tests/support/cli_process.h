#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// What one run of kestrane-cli printed and how it ended.
struct CliResult {
    int exitCode = -1; // -1 when it did not end normally
    QStringList out;   // standard output, line by line, empty lines dropped
    QString err;       // standard error, without the line that names the run's journal
    QString journal;   // the journal that line named; empty without one
};

// The data folder ($XDG_DATA_HOME) of the processes and windows the tests
// run: their journals go there.
QString TestDataHome();
// The cache folder of the CLI runs a test starts: the test process's own,
// where kestrane-cli remembers the controller it found.
QString TestCacheHome();

// The environment of a process a test starts: its own, the data folder TestDataHome().
QProcessEnvironment TestProcessEnvironment();

// Runs `program` (kestrane-cli or a shell) with `arguments`, `input` on its
// standard input, in `workingDirectory` when given, with the variables of
// `environment` ("NAME=value") set; waits up to two minutes.
CliResult RunProcess(const QString& program, const QStringList& arguments,
                     const QByteArray& input = {}, const QString& workingDirectory = {},
                     const QStringList& environment = {});

// A file at `path` whose first line is `password`, for --password-file; its path.
QString WritePasswordFile(const QString& path, const QByteArray& password);
