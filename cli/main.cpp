#include "cli/cli_command.h"
#include "users/run_state.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {

RunState runState;

void writeBytes(int descriptor, const QByteArray& bytes) {
    [[maybe_unused]] const auto written = ::write(descriptor, bytes.constData(), bytes.size());
}

// What the run had done when it was cut off, and where its journal is: the
// changes of the row in flight are in it, so that undo takes them back too.
QByteArray interruptedSummary() {
    QString text = QStringLiteral("Итог до прерывания: пользователей обработано %1, пропущено %2; "
                                  "групп создано %3, пропущено %4; строка, что шла, могла остаться "
                                  "незавершённой")
                       .arg(runState.usersDone.load())
                       .arg(runState.usersSkipped.load())
                       .arg(runState.groupsCreated.load())
                       .arg(runState.groupsSkipped.load());
    if (const QString journal = runState.journalPath(); !journal.isEmpty()) {
        text += QStringLiteral("\nЖурнал запуска: ") + journal;
    }
    return text.toUtf8() + '\n';
}

// Ctrl+C, and the end a session or a service manager asks for (SIGTERM,
// SIGHUP), asks the run to end after the row it is on, as Stop does in the
// window; a second one ends the program at once: every recorded password
// and every journal record is already written, and each log line is written
// whole. The signals are taken by a thread of their own, so that they never
// interrupt a directory call.
void handleInterruptions() {
    sigset_t interrupts;
    sigemptyset(&interrupts);
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&interrupts, number);
    }
    pthread_sigmask(SIG_BLOCK, &interrupts, nullptr); // every later thread inherits it
    std::thread([interrupts] {
        for (int received = 0;; ++received) {
            int number = 0;
            sigwait(&interrupts, &number);
            if (received == 0) {
                runState.stopRequested = true;
                continue;
            }
            writeBytes(STDOUT_FILENO, "\nОбработка прервана немедленно (второй Ctrl+C)\n");
            writeBytes(STDERR_FILENO, interruptedSummary());
            ::_exit(CliRunSkippedRows);
        }
    }).detach();
}

void writeLine(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, bytes.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char** argv) {
    // A controller that drops the connection while a request is written must
    // make the call fail, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    handleInterruptions();
    QCoreApplication application(argc, argv);
    const CliOutput output{[](const QString& line) { writeLine(stdout, line); },
                           [](const QString& text) { writeLine(stderr, text); }};
    return RunCli(application.arguments().mid(1), output, runState);
}
