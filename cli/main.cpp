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

// Ctrl+C asks the run to end after the row it is on, as Stop does in the
// window; a second one ends the program at once: every recorded password is
// already on disk, and each log line is written whole. The interrupts are taken
// by a thread of their own, so that they never interrupt a directory call.
void handleInterruptions() {
    sigset_t interrupts;
    sigemptyset(&interrupts);
    sigaddset(&interrupts, SIGINT);
    sigaddset(&interrupts, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &interrupts, nullptr); // every later thread inherits it
    std::thread([interrupts] {
        for (int received = 0;; ++received) {
            int number = 0;
            sigwait(&interrupts, &number);
            if (received == 0) {
                runState.stopRequested = true;
                continue;
            }
            static const char line[] = "\nОбработка прервана немедленно (второй Ctrl+C)\n";
            [[maybe_unused]] const auto written = ::write(STDOUT_FILENO, line, sizeof line - 1);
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
    handleInterruptions();
    QCoreApplication application(argc, argv);
    const CliOutput output{[](const QString& line) { writeLine(stdout, line); },
                           [](const QString& text) { writeLine(stderr, text); }};
    return RunCli(application.arguments().mid(1), output, runState);
}
