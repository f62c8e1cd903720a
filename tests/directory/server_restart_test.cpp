/*
 * Fault tests against the sandbox domain controller, which a project script stops, starts, freezes
 * and thaws. ControllerFaultTest gives a run its own DirectoryService with a chosen timeout and
 * reconnect window, and loads a workbook of new accounts. A log sink triggers the fault on the
 * first "USER: " line. TearDown thaws and restarts the controller so later tests find it up. The
 * tests check silent reconnection, halting with a count of rows left, unknown outcomes when a
 * password answer is lost, and the command line's immediate exit on a second Ctrl+C.
 */
#include "directory/directory_error.h"
#include "tests/support/job_test.h"
#include "tests/support/workbook_fixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Output is discarded; the std::system status is returned, and callers treat 0 as success.
int sandboxCommand(const char* arguments) {
    const std::string command = std::string(KESTRANE_SOURCE_DIR) + "/scripts/sandbox-domain " +
                                arguments + " >/dev/null 2>&1";
    return std::system(command.c_str());
}

// Runs while the domain controller stops, restarts or hangs.
class ControllerFaultTest : public JobTest {
protected:
    // thaw runs first so a controller frozen by a test is running again before status is checked
    // and a start is attempted.
    void TearDown() override {
        // Whatever happened, leave the domain running for the tests after this one.
        sandboxCommand("thaw");
        if (sandboxCommand("status") != 0) {
            sandboxCommand("start --keep");
        }
        JobTest::TearDown();
    }

    // The run's own connection, giving up on a server as soon as a test wants.
    void useDirectory(std::chrono::milliseconds timeout, std::chrono::milliseconds window) {
        // Timeout and reconnect window vary per test: a 90 s window outlasts a restart, while a 1
        // s window lets a stopped controller end the run.
        DirectorySettings settings = sandbox->kerberosSettings();
        settings.timeout = timeout;
        settings.reconnectWindow = window;
        runDirectory = std::make_unique<DirectoryService>(settings);
        // The service watches state.stopRequested, the run's stop flag.
        runDirectory->setCancelFlag(&state.stopRequested);
    }

    // New accounts "Сбой 1", "Сбой 2", ... in the test's OU.
    QStringList loadNewAccounts(int count) {
        QStringList names;
        std::vector<QStringList> rows;
        // Each row gets surname "Сбой" and its number as given name, which dnOf relies on: row i
        // is CN "Сбой i".
        for (int i = 1; i <= count; ++i) {
            names << account("fault");
            rows.push_back({names.last(), QStringLiteral("Сбой"), QString::number(i)});
        }
        // New accounts go into the test OU.
        host.options.startOu = testOu;
        loadUsers(
            {QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"), QStringLiteral("Имя")},
            rows);
        return names;
    }
    QString dnOf(int row) const { return QStringLiteral("CN=Сбой %1,%2").arg(row).arg(testOu); }
};

// A password file that hangs the controller right after it took its first
// line: between recording a password and setting it.
class FreezingPasswordFile : public PasswordFile {
public:
    using PasswordFile::PasswordFile;
    // The line is written first and the controller frozen afterwards, only on the first record. So
    // the file holds the password before the controller is asked to set it.
    void record(const QString& account, const QString& password) override {
        PasswordFile::record(account, password);
        if (!frozen_) {
            frozen_ = true;
            sandboxCommand("freeze");
        }
    }

private:
    mutable bool frozen_ = false;
};

// Lines end in CR LF; empty lines are skipped, and a file that cannot be opened gives an empty
// list.
QStringList linesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly)
               ? QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)
               : QStringList();
}

} // namespace

TEST_F(ControllerFaultTest, ConnectionsFindTheirServerAgainAfterARestart) {
    // A second service whose connection sits idle while the server is away.
    DirectoryService idle(sandbox->kerberosSettings());
    // Bound before the stop, so this connection sits idle through it.
    DirectoryObject idleOu = idle.bindByMoniker(pathOf(testOu));
    DirectoryObject ou = directory->bindByMoniker(pathOf(testOu));

    ASSERT_EQ(sandboxCommand("stop"), 0);
    DirectorySettings impatient = sandbox->kerberosSettings();
    impatient.reconnectWindow = std::chrono::milliseconds(500);
    // The 500 ms window makes binding give up quickly while the server is down.
    DirectoryService away(impatient);
    try {
        away.bindByMoniker(pathOf(testOu));
        FAIL() << "bound while the server was down";
    } catch (const DirectoryError& error) {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("Сервер не работает")))
            << error.message().toStdString();
    }
    // A failed bind leaves the service marked as lost.
    EXPECT_TRUE(away.isLost());

    ASSERT_EQ(sandboxCommand("start --keep"), 0);
    // Both connections find their sockets closed by the old server and open
    // anew before they send, so even an add goes through unseen by the caller.
    for (DirectoryObject* parent : {&ou, &idleOu}) {
        // Each connection must create and read back a unit after the restart, with no error
        // reaching the test.
        DirectoryObject child = parent->create(QStringLiteral("organizationalUnit"),
                                               QStringLiteral("OU=") + uniqueName("after"));
        child.setInfo();
        EXPECT_FALSE(read(child.distinguishedName(), {"ou"}).dn.isEmpty());
    }
}

TEST_F(ControllerFaultTest, RunGoesOnWhenTheControllerRestartsMidRun) {
    useDirectory(std::chrono::seconds(20), std::chrono::seconds(90));
    const QStringList names = loadNewAccounts(3);
    std::thread restart;
    // The first "USER: " line stops the controller within the sink and starts it again on another
    // thread so the run carries on. joinable() keeps this to one restart.
    host.logSink = [&](const QString& line) {
        if (line.startsWith(QStringLiteral("USER: ")) && !restart.joinable()) {
            sandboxCommand("stop");
            restart = std::thread([] { sandboxCommand("start --keep"); });
        }
    };
    runUsers(JobMode::CreateAccounts);
    // Joined after the run so the restart is over before the checks and teardown.
    restart.join();
    EXPECT_EQ(state.log().filter(QStringLiteral("(создан)")).size(), 3)
        << state.log().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(messages, QStringList{userSummary(3, 0)});
}

TEST_F(ControllerFaultTest, ControllerThatStaysAwayLeavesTheRestOfTheRunUnprocessed) {
    useDirectory(std::chrono::seconds(20), std::chrono::seconds(1));
    // One lane means exactly one row is done before the stop.
    lanes = 1; // the controller goes away after the first row exactly
    const QStringList names = loadNewAccounts(3);
    host.logSink = [](const QString& line) {
        if (line.startsWith(QStringLiteral("USER: "))) {
            sandboxCommand("stop"); // after the first row only: a stopped domain stays stopped
        }
    };
    runUsers(JobMode::CreateAccounts);
    const QString halt =
        QStringLiteral("Обработка прервана: контроллер домена недоступен, не обработано строк: 1");
    const QStringList log = state.log();
    // Six log lines: the second reports the first account created, the fourth the server-down
    // error, and the last the halt with one row left.
    ASSERT_EQ(log.size(), 6) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(log[1], QStringLiteral("USER: %1 (создан)").arg(names[0]));
    EXPECT_TRUE(log[3].contains(QStringLiteral("Сервер не работает"))) << log[3].toStdString();
    EXPECT_EQ(log[5], halt);
    // The summary and the halt line share one message, joined by a carriage return.
    EXPECT_EQ(messages, QStringList{userSummary(1, 1) + QLatin1Char('\r') + halt});
    EXPECT_TRUE(state.userJobDone);
}

TEST_F(ControllerFaultTest, ControllerThatGoesAwayWithRowsInFlightLeavesEveryRowAccountedFor) {
    useDirectory(std::chrono::seconds(20), std::chrono::seconds(1));
    constexpr int Rows = 40;
    const QStringList names = loadNewAccounts(Rows);
    bool stopped = false;
    // Stops the controller once, at the first "USER: " line, while other rows may be in flight.
    host.logSink = [&](const QString& line) {
        if (line.startsWith(QStringLiteral("USER: ")) && !stopped) {
            stopped = true;
            sandboxCommand("stop");
        }
    };
    runUsers(JobMode::CreateAccounts);
    const QStringList users = state.log().filter(QStringLiteral("USER: "));
    // Rows that got a line must appear in row order.
    for (qsizetype i = 0; i < users.size(); ++i) {
        EXPECT_TRUE(users[i].startsWith(QStringLiteral("USER: %1 (").arg(names[i])))
            << "in row order: " << users[i].toStdString();
    }
    // Every line is counted once as done, skipped or of unknown outcome; together with rowsLeft
    // they make all 40 rows.
    EXPECT_EQ(users.size(), state.usersDone + state.usersSkipped + state.usersUnknown);
    EXPECT_EQ(users.size() + state.rowsLeft, Rows) << "every row accounted for";
    EXPECT_GT(state.rowsLeft, 0);
    EXPECT_EQ(state.log().last(),
              QStringLiteral("Обработка прервана: контроллер домена недоступен, не обработано "
                             "строк: %1")
                  .arg(state.rowsLeft.load()));
}

TEST_F(ControllerFaultTest, PasswordWhoseAnswerIsLostKeepsItsLineAndIsReportedAsUnknown) {
    // A 2 s timeout and a 3 s window make a frozen controller end the run within seconds.
    useDirectory(std::chrono::seconds(2), std::chrono::seconds(3));
    FreezingPasswordFile file(folder.filePath(QStringLiteral("passwords.txt")));
    runPasswordFile = &file;
    host.options.generatePasswords = true;
    host.options.passwordLength = 10;
    host.options.passwordSymbols = true;
    const QStringList names = loadNewAccounts(2);
    runUsers(JobMode::CreateAccounts);
    // thaw is asserted here so a failure shows before the log checks.
    ASSERT_EQ(sandboxCommand("thaw"), 0);

    const QStringList log = state.log();
    ASSERT_GE(log.size(), 2);
    // The first row is reported as having no answer, its change possibly applied, rather than as
    // failed.
    EXPECT_TRUE(log[1].startsWith(
        QStringLiteral("USER: %1 (ответ контроллера не получен, изменение могло быть применено: ")
            .arg(names[0])))
        << log[1].toStdString();
    EXPECT_EQ(
        log.last(),
        QStringLiteral("Обработка прервана: контроллер домена недоступен, не обработано строк: 1"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("\rПользователей с неизвестным исходом: 1\r")))
        << messages[0].toStdString();
    // Whatever the controller does with the change once it runs again, the
    // password is in the file.
    const QStringList lines = linesOf(file.path());
    // The password line is the account, a space and the ten generated characters; a "# " note
    // about the lost answer follows it.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(names[0] + QLatin1Char(' ')) &&
                lines[0].size() == names[0].size() + 1 + 10);
    EXPECT_TRUE(
        lines[1].startsWith(QStringLiteral("# %1: ответ контроллера не получен").arg(names[0])))
        << lines[1].toStdString();
    // The second row never reached the controller.
    EXPECT_FALSE(exists(dnOf(2)));
}

TEST_F(ControllerFaultTest, SecondCtrlCEndsTheCliAtOnceWhileTheControllerHangs) {
    std::vector<QStringList> rows = {
        {QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"), QStringLiteral("Имя")}};
    for (int i = 1; i <= 20; ++i) {
        rows.push_back({account("hang"), QStringLiteral("Зависший"), QString::number(i)});
    }
    const QString workbook = folder.filePath(QStringLiteral("hang.xlsx"));
    WriteWorkbook(workbook, rows);
    QProcess cli;
    // The command-line tool runs as its own process so real signals can reach it.
    cli.start(QStringLiteral(KESTRANE_CLI),
              {QStringLiteral("users"), workbook, QStringLiteral("--domain"), sandbox->domain,
               QStringLiteral("--server"), sandbox->uri, QStringLiteral("--start-ou"), testOu,
               QStringLiteral("--password"), QStringLiteral("Hang-Test-Pass-2026")});
    QByteArray out;
    // Reads stdout until the first "USER: " line, waiting up to 60 s for each chunk.
    while (!out.contains("USER: ") && cli.waitForReadyRead(60000)) {
        out += cli.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("USER: "));
    ASSERT_EQ(sandboxCommand("freeze"), 0);
    // The first SIGINT asks for an orderly stop that the frozen controller cannot finish. After
    // 300 ms a second one must end the process within 3 s with exit code 1.
    const auto pid = static_cast<pid_t>(cli.processId());
    ::kill(pid, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QElapsedTimer clock;
    clock.start();
    ::kill(pid, SIGINT);
    ASSERT_TRUE(cli.waitForFinished(10000));
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(cli.exitCode(), 1);
    out += cli.readAllStandardOutput();
    EXPECT_TRUE(out.endsWith("\nОбработка прервана немедленно (второй Ctrl+C)\n"))
        << out.right(200).toStdString();
    // What it had done, and the journal that holds even the row cut off.
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("Итог до прерывания: пользователей обработано ")))
        << err.toStdString();
    // The journal path is whatever follows "Журнал запуска: " on stderr.
    const QString journal = err.section(QStringLiteral("Журнал запуска: "), 1).trimmed();
    EXPECT_TRUE(QFile::exists(journal)) << err.toStdString();
}
