#include "directory/directory_error.h"
#include "tests/support/cli_process.h"
#include "tests/support/sample_company.h"
#include "tests/support/sandbox_domain.h"
#include "tests/support/workbook_fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <map>

namespace {

// Runs of kestrane-cli against the sandbox, each taken back by its journal.
class UndoTest : public DirectoryTest {
protected:
    CliResult cli(QStringList arguments) {
        arguments << QStringLiteral("--domain") << sandbox->domain << QStringLiteral("--server")
                  << sandbox->uri;
        return RunProcess(QStringLiteral(KESTRANE_CLI), arguments);
    }

    CliResult undo(const QString& journal, const QStringList& options = {}) {
        return cli(QStringList{QStringLiteral("undo"), journal} + options);
    }

    // Everything under the test's OU and what the sheets write, but the
    // stamps that every change moves.
    std::map<QString, QStringList> dump() {
        static const QStringList stamps = {"whenChanged", "uSNChanged", "dSCorePropagationData"};
        std::map<QString, QStringList> objects;
        for (const LdapEntry& entry :
             directory->searchSubtree(pathOf(testOu), "(objectClass=*)", {"*", "member"})) {
            QStringList values;
            for (const auto& [attribute, list] : entry.attributes) {
                if (stamps.contains(QString::fromUtf8(attribute), Qt::CaseInsensitive)) {
                    continue;
                }
                for (const QByteArray& value : list) {
                    values << QString::fromUtf8(attribute + ": " + value.toHex());
                }
            }
            values.sort();
            objects[entry.dn] = values;
        }
        return objects;
    }

    QString workbook(const std::vector<QStringList>& rows) {
        const QString path =
            folder.filePath(uniqueName(QStringLiteral("w")) + QStringLiteral(".xlsx"));
        WriteWorkbook(path, rows);
        return path;
    }

    QString passwordFile() {
        const QString path = folder.filePath(QStringLiteral("password"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Undo-Pass-2026\n");
        return path;
    }

    static QStringList header() {
        return {QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"), QStringLiteral("Имя"),
                QStringLiteral("Телефон"), QStringLiteral("Должность")};
    }

    QTemporaryDir folder;
};

} // namespace

TEST_F(UndoTest, CreateAndUpdateRunsAreTakenBackAndASecondUndoDoesNothing) {
    const auto empty = dump();
    const QString first = uniqueName(QStringLiteral("un")).left(20);
    const QString second = uniqueName(QStringLiteral("un")).left(20);
    const CliResult created = cli(
        {QStringLiteral("users"),
         workbook(
             {header(),
              {first, QStringLiteral("Отмена"), QStringLiteral("Первый"), QStringLiteral("111"),
               QStringLiteral("Инженер")},
              {second, QStringLiteral("Отмена"), QStringLiteral("Второй"), QString(), QString()}}),
         QStringLiteral("--start-ou"), testOu, QStringLiteral("--password-file"), passwordFile()});
    ASSERT_EQ(created.exitCode, 0) << created.err.toStdString();
    ASSERT_FALSE(created.journal.isEmpty());
    EXPECT_EQ(QFile::permissions(created.journal) & 0077, 0);
    const auto afterCreate = dump();

    // An update that puts one value and clears another.
    const QString dn = QStringLiteral("CN=Отмена Первый,") + testOu;
    const CliResult updated =
        cli({QStringLiteral("users"),
             workbook({{QStringLiteral("Учетная запись"), QStringLiteral("Distinguished Name"),
                        QStringLiteral("Телефон"), QStringLiteral("Должность")},
                       {first, dn, QString(), QStringLiteral("Старший инженер")}}),
             QStringLiteral("--mode"), QStringLiteral("update")});
    ASSERT_EQ(updated.exitCode, 0) << updated.err.toStdString();
    ASSERT_NE(dump(), afterCreate);

    const CliResult preview = undo(updated.journal, {QStringLiteral("--dry-run")});
    EXPECT_EQ(preview.exitCode, 0);
    EXPECT_NE(dump(), afterCreate); // a dry run changes nothing
    const CliResult updateUndone = undo(updated.journal);
    EXPECT_EQ(updateUndone.exitCode, 0) << updateUndone.out.join('\n').toStdString();
    EXPECT_EQ(dump(), afterCreate);

    const CliResult createUndone = undo(created.journal);
    EXPECT_EQ(createUndone.exitCode, 0) << createUndone.out.join('\n').toStdString();
    EXPECT_EQ(dump(), empty);
    const CliResult again = undo(created.journal);
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.out, QStringList{QStringLiteral("Журнал уже отменён: отменять нечего")});
}

TEST_F(UndoTest, RestoreWithOusAndMembershipsAndTheGroupRunAreTakenBack) {
    const auto empty = dump();
    const SampleCompany company =
        SampleCompany::forTestOu(testOu, uniqueName(QStringLiteral("u")).mid(2, 5));
    const QString users = folder.filePath(QStringLiteral("users.xlsx"));
    const QString groups = folder.filePath(QStringLiteral("groups.xlsx"));
    company.writeWorkbooks(users, groups);
    const QStringList mode = {QStringLiteral("--mode"), QStringLiteral("restore-other")};
    const CliResult groupRun = cli(QStringList{QStringLiteral("groups"), groups} + mode);
    ASSERT_EQ(groupRun.exitCode, 0) << groupRun.err.toStdString();
    const auto withGroups = dump();
    const CliResult userRun =
        cli(QStringList{QStringLiteral("users"), users, QStringLiteral("--add-to-groups"),
                        QStringLiteral("--groups-workbook"), groups,
                        QStringLiteral("--password-file"), passwordFile()} +
            mode);
    ASSERT_EQ(userRun.exitCode, 0) << userRun.err.toStdString();

    const CliResult usersUndone = undo(userRun.journal);
    EXPECT_EQ(usersUndone.exitCode, 0) << usersUndone.out.join('\n').toStdString();
    EXPECT_EQ(dump(), withGroups);
    const CliResult groupsUndone = undo(groupRun.journal);
    EXPECT_EQ(groupsUndone.exitCode, 0) << groupsUndone.out.join('\n').toStdString();
    EXPECT_EQ(dump(), empty);
}

TEST_F(UndoTest, ObjectChangedAfterTheRunIsKeptUnlessForced) {
    const QString name = uniqueName(QStringLiteral("kp")).left(20);
    const CliResult created = cli(
        {QStringLiteral("users"),
         workbook(
             {header(),
              {name, QStringLiteral("Позже"), QStringLiteral("Изменённый"), QString(), QString()}}),
         QStringLiteral("--start-ou"), testOu, QStringLiteral("--password-file"), passwordFile()});
    ASSERT_EQ(created.exitCode, 0) << created.err.toStdString();
    const QString dn = QStringLiteral("CN=Позже Изменённый,") + testOu;
    QThread::sleep(1); // the change stamp counts whole seconds
    DirectoryObject user = directory->bindByMoniker(pathOf(dn));
    user.put(QStringLiteral("pager"), QStringLiteral("после запуска"));
    user.setInfo();

    const CliResult kept = undo(created.journal);
    EXPECT_EQ(kept.exitCode, 1);
    EXPECT_TRUE(kept.out.join('\n').contains(QStringLiteral("изменён после запуска")))
        << kept.out.join('\n').toStdString();
    EXPECT_NO_THROW(read(dn, {"1.1"}));
    const CliResult forced = undo(created.journal, {QStringLiteral("--force")});
    EXPECT_EQ(forced.exitCode, 0) << forced.out.join('\n').toStdString();
    EXPECT_THROW(read(dn, {"1.1"}), DirectoryError);
}

TEST_F(UndoTest, RunStoppedMidwayIsTakenBackExactly) {
    const auto empty = dump();
    std::vector<QStringList> rows = {header()};
    for (int i = 1; i <= 30; ++i) {
        rows.push_back({uniqueName(QStringLiteral("st")).left(20), QStringLiteral("Прерванный"),
                        QString::number(i), QString(), QString()});
    }
    QProcess process;
    process.setProcessEnvironment(TestProcessEnvironment());
    process.start(QStringLiteral(KESTRANE_CLI),
                  {QStringLiteral("users"), workbook(rows), QStringLiteral("--domain"),
                   sandbox->domain, QStringLiteral("--server"), sandbox->uri,
                   QStringLiteral("--start-ou"), testOu, QStringLiteral("--password-file"),
                   passwordFile()});
    QByteArray out;
    while (!out.contains("USER: ") && process.waitForReadyRead(60000)) {
        out += process.readAllStandardOutput();
    }
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    const QString journal = err.section(QStringLiteral("Журнал запуска: "), 1).trimmed();
    ASSERT_FALSE(journal.isEmpty()) << err.toStdString();
    ASSERT_NE(dump(), empty);
    const CliResult undone = undo(journal);
    EXPECT_EQ(undone.exitCode, 0) << undone.out.join('\n').toStdString();
    EXPECT_EQ(dump(), empty);
}

TEST_F(UndoTest, AJournalThatCannotBeWrittenStopsTheRunBeforeAnyChange) {
    // The journal folder's place is taken by a file: no journal, no run
    // (file modes would not stop root, who runs CI).
    const QString dataHome = folder.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(dataHome));
    QFile blocker(dataHome + QStringLiteral("/kestrane"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString name = uniqueName(QStringLiteral("nj")).left(20);
    const CliResult result = RunProcess(
        QStringLiteral(KESTRANE_CLI),
        {QStringLiteral("users"),
         workbook({header(),
                   {name, QStringLiteral("Без"), QStringLiteral("Журнала"), QString(), QString()}}),
         QStringLiteral("--domain"), sandbox->domain, QStringLiteral("--server"), sandbox->uri,
         QStringLiteral("--start-ou"), testOu, QStringLiteral("--password-file"), passwordFile()},
        {}, {}, {QStringLiteral("XDG_DATA_HOME=") + dataHome});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(result.err.startsWith(QStringLiteral("Журнал запуска не создаётся")))
        << result.err.toStdString();
    EXPECT_TRUE(result.out.isEmpty());
    EXPECT_THROW(read(QStringLiteral("CN=Без Журнала,") + testOu, {"1.1"}), DirectoryError);
}
