#include "cli/plain_job_host.h"
#include "directory/directory_error.h"
#include "tests/support/sandbox_domain.h"
#include "users/password_file.h"
#include "users/user_job.h"

#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

int sandboxCommand(const char* arguments) {
    const std::string command = std::string(KESTRANE_SOURCE_DIR) + "/scripts/sandbox-domain " +
                                arguments + " >/dev/null 2>&1";
    return std::system(command.c_str());
}

class ServerRestartTest : public DirectoryTest {
protected:
    void TearDown() override {
        // Whatever happened, leave the domain running for the tests after this one.
        if (sandboxCommand("status") != 0) {
            sandboxCommand("start --keep");
        }
    }
};

} // namespace

TEST_F(ServerRestartTest, RunGoesOnAfterTheServerCameBack) {
    // A second run whose connection sits idle while the server is away.
    DirectoryService idle(sandbox->kerberosSettings());
    DirectoryObject idleOu = idle.bindByMoniker(pathOf(testOu));
    DirectoryObject ou = directory->bindByMoniker(pathOf(testOu));
    DirectoryObject first =
        ou.create(QStringLiteral("organizationalUnit"), QStringLiteral("OU=before"));
    first.setInfo();

    ASSERT_EQ(sandboxCommand("stop"), 0);
    try {
        DirectoryObject during =
            ou.create(QStringLiteral("organizationalUnit"), QStringLiteral("OU=during"));
        during.setInfo();
        FAIL() << "stored while the server was down";
    } catch (const DirectoryError& error) {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("The server is not operational")))
            << error.message().toStdString();
    }
    EXPECT_TRUE(directory->bindByPath(pathOf(testOu)).isEmpty());

    ASSERT_EQ(sandboxCommand("start --keep"), 0);
    // The same service, and so the same connection object, reconnects by itself.
    DirectoryObject after =
        ou.create(QStringLiteral("organizationalUnit"), QStringLiteral("OU=after"));
    after.setInfo();
    EXPECT_FALSE(read(QStringLiteral("OU=after,") + testOu, {"ou"}).dn.isEmpty());
    // The idle connection finds its socket dead and opens anew, unseen by the caller.
    DirectoryObject idleAfter =
        idleOu.create(QStringLiteral("organizationalUnit"), QStringLiteral("OU=idle"));
    idleAfter.setInfo();
    EXPECT_FALSE(read(QStringLiteral("OU=idle,") + testOu, {"ou"}).dn.isEmpty());
}

TEST_F(ServerRestartTest, UserRunWhoseServerStopsMidwayAccountsForEveryRow) {
    PlainJobHost host;
    host.options.domainName = sandbox->domain;
    host.options.upnSuffix = QStringLiteral("@") + sandbox->domain;
    host.options.startOu = testOu;
    SheetRows rows = {
        {QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"), QStringLiteral("Имя")}};
    for (int i = 1; i <= 3; ++i) {
        rows.push_back({uniqueName(QStringLiteral("mid")).left(20), QStringLiteral("Сервер"),
                        QString::number(i)});
    }
    host.userSheet = SheetModel(rows);
    host.options.tickedBoxes = {QStringLiteral("CBFamily"), QStringLiteral("CBName")};
    QStringList messages;
    host.messageSink = [&](const QString& text) { messages << text; };
    host.logSink = [](const QString& line) {
        if (line.startsWith(QStringLiteral("USER: "))) {
            sandboxCommand("stop"); // after the first row only: a stopped domain stays stopped
        }
    };
    QTemporaryDir folder;
    const PasswordFile passwordFile(folder.filePath(QStringLiteral("passwords.txt")));
    RunState state;
    state.startRun(true);
    UserJob({host, state, *directory, passwordFile}).run();

    const QStringList log = state.log();
    ASSERT_EQ(log.size(), 7);
    EXPECT_TRUE(log[1].endsWith(QStringLiteral("(создан)")));
    for (const int line : {3, 5}) {
        EXPECT_TRUE(log[line].contains(QStringLiteral("The server is not operational")))
            << log[line].toStdString();
    }
    EXPECT_EQ(messages, QStringList{QStringLiteral(
                            "Готово!\r\rПользователей создано: 1\rПользователей пропущено: 2")});
    EXPECT_TRUE(state.userJobDone);
}
