#include "cli/cli_command.h"
#include "users/run_state.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>

namespace {

RunState runState;

// Ctrl+C asks the run to end after the row it is on, as Stop does in the window.
extern "C" void requestStop(int) {
    runState.stopRequested = true;
}

void writeLine(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, bytes.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    const CliOutput output{[](const QString& line) { writeLine(stdout, line); },
                           [](const QString& text) { writeLine(stderr, text); }};
    return RunCli(application.arguments().mid(1), output, runState);
}
