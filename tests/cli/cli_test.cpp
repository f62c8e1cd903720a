/*
 * Runs the command-line tool as a separate process against the sandbox directory and checks its
 * exit codes, its standard output and error, and the objects it leaves behind. CliTest builds the
 * argument lists, password files and workbooks that each run needs. It reads results back through
 * the DirectoryTest helpers read, membersOf and searchSubtree. Exit code 0 means every row did its
 * work, 1 means some rows were skipped, failed or left by an interrupt, and 2 means the run could
 * not start. The CliRead tests need no directory; they only turn a workbook into CSV.
 */
#include "sheet/column_tables.h"
#include "tests/support/cli_process.h"
#include "tests/support/encryption_fixture.h"
#include "tests/support/sample_company.h"
#include "tests/support/sandbox_domain.h"
#include "tests/support/workbook_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <map>

namespace {

// Uses sandbox, testOu, directory, read, membersOf and uniqueName from DirectoryTest, so every
// account a test creates lands under that test's own OU.
class CliTest : public DirectoryTest {
protected:
    // Starts the binary whose path is the KESTRANE_CLI macro and feeds it input on standard input;
    // an empty input gives the child nothing to read.
    CliResult cli(const QStringList& arguments, const QByteArray& input = {}) {
        return RunProcess(QStringLiteral(KESTRANE_CLI), arguments, input);
    }

    // Connection and placement options for the sandbox and this test's OU,
    // and, unless a test gives its own, the accounts' password from a file.
    QStringList placed(const QString& workbook, bool withPassword = true) {
        // Gives the users command, the workbook and a connection pinned to the sandbox and this
        // test's OU; callers append any further options with <<.
        QStringList arguments = {
            QStringLiteral("users"),    workbook,     QStringLiteral("--domain"),   sandbox->domain,
            QStringLiteral("--server"), sandbox->uri, QStringLiteral("--start-ou"), testOu};
        if (withPassword) {
            arguments << QStringLiteral("--password-file") << passwordFile();
        }
        return arguments;
    }

    // Every call writes the same password to the same path and returns that path, so several calls
    // in one test all point at one file.
    QString passwordFile() {
        return WritePasswordFile(folder.filePath(QStringLiteral("password")), "Cli-Test-Pass-2026");
    }

    QString workbook(const std::vector<QStringList>& rows) {
        // Each workbook gets a unique name, so a test that builds several workbooks never
        // overwrites one that an earlier run read.
        const QString path =
            folder.filePath(uniqueName(QStringLiteral("users")) + QStringLiteral(".xlsx"));
        WriteWorkbook(path, rows);
        return path;
    }

    // Holds every file a test writes and is removed with the fixture.
    QTemporaryDir folder;
};

// Separator line that the tool prints before and after each account's report; the expected outputs
// interleave it with the USER lines.
const QString Sep = QStringLiteral("-------------------------------------");

} // namespace

TEST_F(CliTest, CreatesTheAccountsOfAWorkbookAndReportsLikeTheWindow) {
    // Both names are cut to 20 characters, as every account name in these tests is.
    const QString first = uniqueName(QStringLiteral("cli")).left(20);
    const QString second = uniqueName(QStringLiteral("cli")).left(20);
    const QString path = workbook(
        {{QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"), QStringLiteral("Имя")},
         {},
         {first, QStringLiteral("Командная"), QStringLiteral("Строка")},
         {second, QStringLiteral("Второй"), QStringLiteral("Ряд")}});
    // Both data rows are new accounts, so the first run creates both of them and exits 0.
    CliResult result = cli(placed(path));
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    // The empty first object row is dropped, as the import does.
    EXPECT_EQ(result.out, QStringList({Sep, QStringLiteral("USER: %1 (создан)").arg(first), Sep,
                                       QStringLiteral("USER: %1 (создан)").arg(second), Sep}));
    EXPECT_EQ(result.err,
              QStringLiteral("Готово!\n\nПользователей создано: 2\nПользователей пропущено: 0\n"));
    // The CN is built as surname then given name, and the UPN as the account cell plus "@" and the
    // domain.
    EXPECT_EQ(QString::fromUtf8(
                  read(QStringLiteral("CN=Командная Строка,") + testOu, {"userPrincipalName"})
                      .values("userPrincipalName")
                      .value(0)),
              first + QStringLiteral("@") + sandbox->domain);

    // A second run limited by --rows 2 picks only the row of `second`, which now exists. That row
    // is skipped, so the exit code becomes 1 and only its report is printed.
    result = cli(placed(path) << QStringLiteral("--rows") << QStringLiteral("2"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(
        result.out,
        QStringList({Sep, QStringLiteral("USER: %1 (Объект уже существует)").arg(second), Sep}));
}

TEST_F(CliTest, SimpleBindWithAPasswordFromStandardInput) {
    const QString name = uniqueName(QStringLiteral("bind")).left(20);
    const QString path = workbook(
        {{QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"), QStringLiteral("Имя")},
         {name, QStringLiteral("Простой"), QStringLiteral("Вход")}});
    // "-" makes the bind password come from standard input, followed by a newline as a person
    // would type it.
    const CliResult result =
        cli(placed(path) << QStringLiteral("--user") << sandbox->adminUser
                         << QStringLiteral("--bind-password-file") << QStringLiteral("-"),
            sandbox->adminPassword.toUtf8() + "\n");
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    // The bind password must not show up in any error text.
    EXPECT_FALSE(result.err.contains(sandbox->adminPassword));
}

TEST_F(CliTest, DefaultPasswordFromStandardInputStaysOutOfTheProcessList) {
    const QString name = uniqueName(QStringLiteral("pwf")).left(20);
    const QString path = workbook(
        {{QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"), QStringLiteral("Имя")},
         {name, QStringLiteral("Пароль"), QStringLiteral("Из файла")}});
    // The default password reaches the tool on standard input and never as an argument.
    const QString password = QStringLiteral("Iz#Vvoda7");
    // withPassword is false, so only this --password-file - supplies a default.
    // --no-must-change-password lets the new account sign in straight away with that password.
    const CliResult result =
        cli(placed(path, false) << QStringLiteral("--password-file") << QStringLiteral("-")
                                << QStringLiteral("--no-must-change-password"),
            password.toUtf8() + "\n");
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    // Signing in as the new account and reading the base entry proves that the password from
    // standard input was set on it.
    DirectorySettings signIn = sandbox->simpleSettings();
    signIn.user = name + QStringLiteral("@") + sandbox->domain;
    signIn.password = password;
    EXPECT_NO_THROW(
        LdapConnection(sandbox->uri, signIn).readEntry(sandbox->baseDn, {"objectClass"}));
}

TEST_F(CliTest, AccountsGivenATypedPasswordMustChangeItUnlessToldOtherwise) {
    struct Case {
        const char* name;
        QStringList options;
        bool mustChange;
    };
    // The must-change flag follows the password source: typed passwords must be changed and
    // generated ones need not be. Each explicit option turns the default around.
    const Case cases[] = {
        {"typed password", {}, true},
        {"typed password, told otherwise", {QStringLiteral("--no-must-change-password")}, false},
        {"generated password", {QStringLiteral("--generate")}, false},
        {"generated password, told to",
         {QStringLiteral("--generate"), QStringLiteral("--must-change-password")},
         true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const QString name = uniqueName(QStringLiteral("mc")).left(20);
        // The case's index, taken by pointer difference, keeps each CN distinct; the third case,
        // for example, gets surname "Смена2".
        const QString surname = QStringLiteral("Смена") + QString::number(&test - cases);
        const bool generated = test.options.contains(QStringLiteral("--generate"));
        // Generated cases pass false, so no password file is added next to --generate.
        const CliResult result =
            cli(placed(workbook({{QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"),
                                  QStringLiteral("Имя")},
                                 {name, surname, QStringLiteral("Пароля")}}),
                       !generated) +
                test.options);
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        const LdapEntry account = read(QStringLiteral("CN=%1 Пароля,").arg(surname) + testOu,
                                       {"pwdLastSet", "userAccountControl"});
        // Every case expects the same userAccountControl value; only pwdLastSet differs.
        EXPECT_EQ(account.values("userAccountControl").value(0), "512");
        // pwdLastSet of "0" is how the directory marks a password that must be changed at next
        // logon.
        EXPECT_EQ(account.values("pwdLastSet").value(0) == "0", test.mustChange);
    }
}

TEST_F(CliTest, RowsThatEndInTheUnexpectedErrorExitWithOne) {
    // A restore sheet without "Distinguished Name": every row ends in the
    // unexpected-error message and none does its work.
    const QString path =
        workbook({{QStringLiteral("Учетная запись"), QStringLiteral("Фамилия")},
                  {uniqueName(QStringLiteral("nodn")).left(20), QStringLiteral("Без")},
                  {uniqueName(QStringLiteral("nodn")).left(20), QStringLiteral("Без")}});
    const CliResult result =
        cli(placed(path) << QStringLiteral("--mode") << QStringLiteral("restore-other"));
    EXPECT_TRUE(result.err.contains(QStringLiteral("Возникла непредвиденная ошибка!")))
        << result.err.toStdString();
    EXPECT_EQ(result.exitCode, 1);
    // Named so that they can be run again.
    EXPECT_TRUE(
        result.err.contains(QStringLiteral("Строки, не выполнившие свою работу: --rows 1,2")))
        << result.err.toStdString();
}

TEST_F(CliTest, GeneratedPasswordsAreAsLongAsTheDomainAsksWhenNoLengthIsGiven) {
    const QString name = uniqueName(QStringLiteral("len")).left(20);
    const QString path = workbook(
        {{QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"), QStringLiteral("Имя")},
         {name, QStringLiteral("Длина"), QStringLiteral("Политики")}});
    const CliResult result = cli(placed(path) << QStringLiteral("--generate"));
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    // The tool writes generated passwords to passwords.txt beside its own binary, one
    // CRLF-terminated line per account in the form "account password".
    QFile passwords(
        QFileInfo(QStringLiteral(KESTRANE_CLI)).dir().filePath(QStringLiteral("passwords.txt")));
    ASSERT_TRUE(passwords.open(QIODevice::ReadOnly));
    QString line;
    // The last line that starts with the account name and a space wins. If none matches, line
    // stays empty and the length check below fails with a negative number.
    for (const QString& candidate :
         QString::fromUtf8(passwords.readAll()).split(QStringLiteral("\r\n"))) {
        if (candidate.startsWith(name + QLatin1Char(' '))) {
            line = candidate;
        }
    }
    // The password's length is the line length minus the name and the separating space; a
    // 20-character name on a 28-character line gives 7.
    EXPECT_EQ(line.size() - name.size() - 1, 7) << "the sandbox domain's minimum";
}

TEST_F(CliTest, CannotRunExitsWithTwoAndSaysWhy) {
    const QString users = workbook({{QStringLiteral("Учетная запись")}, {QStringLiteral("x")}});
    // Holds group columns only, which the users command must refuse.
    const QString groups = workbook({{QStringLiteral("Название"), QStringLiteral("Тип группы")}});
    struct Case {
        const char* name;
        QStringList arguments;
        const char* reason;
    };
    // Every case must exit 2 and name its cause on standard error; the reason strings are the
    // fragments the message has to contain.
    const Case cases[] = {
        {"unknown option", placed(users) << QStringLiteral("--bogus"), "bogus"},
        {"unreadable workbook", placed(folder.filePath(QStringLiteral("missing.xlsx"))),
         "missing.xlsx"},
        {"not a user sheet", placed(groups), "не является листом пользователей"},
        {"empty password", placed(users, false) << QStringLiteral("--password") << QString(),
         "Не указан пароль по умолчанию"},
        {"no connection",
         {QStringLiteral("users"), users, QStringLiteral("--domain"), sandbox->domain,
          QStringLiteral("--server"), QStringLiteral("ldaps://127.0.0.1:1"),
          QStringLiteral("--password-file"), passwordFile()},
         "Нет соединения с каталогом"},
        {"row beyond the sheet", placed(users) << QStringLiteral("--rows") << QStringLiteral("5"),
         "строки данных 5"},
        {"a file that crashes a parsing library",
         placed(QStringLiteral(KESTRANE_FIXTURES "/hostile/repro_xlsx_charref_110000_abort.xlsx")),
         "файл повреждён"},
        {"generated passwords shorter than the domain allows",
         placed(users) << QStringLiteral("--generate") << QStringLiteral("--length")
                       << QStringLiteral("6"),
         "не меньше 7 знаков"},
        {"two default passwords",
         placed(users, false) << QStringLiteral("--password") << QStringLiteral("x")
                              << QStringLiteral("--password-file") << QStringLiteral("-"),
         "--password-file"},
        {"an option the command does not take",
         {QStringLiteral("ous"), QStringLiteral("--generate")},
         "--generate не относится к команде ous"},
    };
    for (const Case& c : cases) {
        const CliResult result = cli(c.arguments);
        EXPECT_EQ(result.exitCode, 2) << c.name;
        EXPECT_TRUE(result.err.contains(QString::fromUtf8(c.reason)))
            << c.name << ": " << result.err.toStdString();
    }
    // General help exits 0 and lists every option, including the bind password file.
    const CliResult help = cli({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.join(QLatin1Char('\n')).contains(QStringLiteral("--bind-password-file")));
    // A command's own help shows the options it takes, and only those.
    const QString ous = cli({QStringLiteral("ous"), QStringLiteral("--help")}).out.join('\n');
    // The per-command help is judged on ous: it must show its own options and none that belong to
    // users.
    EXPECT_TRUE(ous.contains(QStringLiteral("--tree")) && ous.contains(QStringLiteral("--server")))
        << ous.toStdString();
    EXPECT_FALSE(ous.contains(QStringLiteral("--generate"))) << ous.toStdString();
}

TEST_F(CliTest, CtrlCStopsTheRunAndSaysHowManyRowsWereLeft) {
    // Thirty rows keep the run busy long enough for the interrupt to land while work remains.
    constexpr int Rows = 30;
    std::vector<QStringList> rows = {
        {QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"), QStringLiteral("Имя")}};
    for (int i = 1; i <= Rows; ++i) {
        rows.push_back({uniqueName(QStringLiteral("int")).left(20), QStringLiteral("Прерванный"),
                        QString::number(i)});
    }
    QProcess process;
    process.setProcessEnvironment(TestProcessEnvironment());
    process.start(QStringLiteral(KESTRANE_CLI), placed(workbook(rows)));
    QByteArray out;
    // Reads standard output until the first account report appears or 60 seconds pass without
    // data, so the signal arrives after at least one row is done.
    while (!out.contains("USER: ") && process.waitForReadyRead(60000)) {
        out += process.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("USER: "));
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    // SIGINT must end the process rather than be ignored; a 60-second wait that ends without it
    // fails the test.
    ASSERT_TRUE(process.waitForFinished(60000));
    out += process.readAllStandardOutput();
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), 1);
    // Empty lines are dropped, so the last line is the stop message itself.
    const QStringList lines = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QString prefix = QStringLiteral("Обработка остановлена, не обработано строк: ");
    ASSERT_TRUE(lines.last().startsWith(prefix)) << lines.last().toStdString();
    // The count of rows left is the number after the fixed prefix.
    const int left = lines.last().mid(prefix.size()).toInt();
    EXPECT_GT(left, 0);
    // Every row is either reported or counted as left; with 30 rows, 12 USER lines need a count of
    // 18.
    EXPECT_EQ(lines.filter(QStringLiteral("USER: ")).size() + left, Rows);
    // The stop message is repeated on standard error, followed by the path of the run's log.
    EXPECT_TRUE(err.contains(lines.last() + QStringLiteral("\nЖурнал запуска: ")))
        << err.toStdString();
}

TEST_F(CliTest, CertificateIsVerifiedWhateverTheEnvironmentSays) {
    // ldap.conf's TLS_REQCERT never, as the environment can set it, with a CA
    // that never signed the controller's certificate.
    const CliResult result = RunProcess(
        QStringLiteral(KESTRANE_CLI),
        {QStringLiteral("connection"), QStringLiteral("--domain"), sandbox->domain,
         QStringLiteral("--server"), sandbox->uri, QStringLiteral("--user"), sandbox->adminUser,
         QStringLiteral("--bind-password-file"), QStringLiteral("-")},
        sandbox->adminPassword.toUtf8(), {},
        {QStringLiteral("LDAPTLS_REQCERT=never"),
         QStringLiteral("LDAPTLS_CACERT=/etc/ssl/certs/ca-certificates.crt")});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(result.err.contains(QStringLiteral("сертификат"))) << result.err.toStdString();
}

TEST_F(CliTest, RestoresASmallCompanyExportedFromAnotherDomain) {
    // A 5-character tag keeps this company's names apart from other runs.
    const QString tag = uniqueName(QStringLiteral("c")).mid(2, 5);
    const SampleCompany company = SampleCompany::forTestOu(testOu, tag);
    const QString users = folder.filePath(QStringLiteral("users.xlsx"));
    const QString groups = folder.filePath(QStringLiteral("groups.xlsx"));
    company.writeWorkbooks(users, groups);
    const QStringList connection = {QStringLiteral("--mode"),   QStringLiteral("restore-other"),
                                    QStringLiteral("--domain"), sandbox->domain,
                                    QStringLiteral("--server"), sandbox->uri};

    // Groups must exist before users can be added to them, so the groups workbook runs first.
    const CliResult groupRun = cli(QStringList{QStringLiteral("groups"), groups} + connection);
    EXPECT_EQ(groupRun.exitCode, 0) << groupRun.err.toStdString();
    // One "(создана)" line is expected per group plus one more.
    EXPECT_EQ(groupRun.out.filter(QStringLiteral("(создана)")).size(),
              1 + int(company.groups.size()))
        << groupRun.out.join(QLatin1Char('\n')).toStdString();

    // --add-to-groups with --groups-workbook puts each user into the groups the exported workbooks
    // name.
    const CliResult userRun =
        cli(QStringList{QStringLiteral("users"), users, QStringLiteral("--add-to-groups"),
                        QStringLiteral("--groups-workbook"), groups,
                        QStringLiteral("--password-file"), passwordFile()} +
            connection);
    EXPECT_EQ(userRun.exitCode, 0) << userRun.err.toStdString();
    // The summary ends with the user count, no skips and the seven OUs that the sample company's
    // paths create.
    EXPECT_TRUE(userRun.err.endsWith(
        QStringLiteral("Пользователей создано: %1\nПользователей пропущено: 0\nOU создано: 7\n")
            .arg(company.users.size())))
        << userRun.err.toStdString();

    std::map<QString, QStringList> expectedMembers;
    // user.ouPath and groupsOuPath() are relative to the domain, so the base DN is appended to get
    // full DNs.
    const QString domainTail = QLatin1Char(',') + sandbox->baseDn;
    for (const SampleCompany::User& user : company.users) {
        const QString dn =
            QStringLiteral("CN=%1,%2").arg(user.displayName, user.ouPath) + domainTail;
        const LdapEntry entry = read(dn, {"sAMAccountName", "mail", "userAccountControl"});
        EXPECT_EQ(QString::fromUtf8(entry.values("sAMAccountName").value(0)), user.account);
        EXPECT_EQ(QString::fromUtf8(entry.values("mail").value(0)), user.mail);
        EXPECT_EQ(entry.values("userAccountControl").value(0), "512") << dn.toStdString();
        for (const QString& group : user.groups) {
            // Collects, per group, the DNs that should end up as its members.
            expectedMembers[group] << dn;
        }
    }
    for (const SampleCompany::Group& group : company.groups) {
        const QString dn =
            QStringLiteral("CN=%1,%2").arg(group.name, company.groupsOuPath()) + domainTail;
        // Expected members are sorted, so the comparison does not depend on the order in which
        // users appear in the company.
        expectedMembers[group.name].sort();
        EXPECT_EQ(membersOf(dn), expectedMembers[group.name]) << group.name.toStdString();
        // The groupType read back must equal the numeric value that GroupTypeValue gives for the
        // group's declared type.
        EXPECT_EQ(read(dn, {"groupType"}).values("groupType").value(0).toInt(),
                  GroupTypeValue(group.type).value());
    }
}

TEST_F(CliTest, ListsTheDomainsUnitsFlatAndAsATree) {
    // Creates a child OU directly in the directory, so the listing has a known entry under the
    // test OU.
    DirectoryObject top =
        directory->bindByMoniker(pathOf(testOu))
            .create(QStringLiteral("organizationalUnit"), QStringLiteral("OU=Филиал"));
    top.setInfo();
    const QStringList connection = {QStringLiteral("--domain"), sandbox->domain,
                                    QStringLiteral("--server"), sandbox->uri};
    const CliResult flat = cli(QStringList{QStringLiteral("ous")} + connection);
    EXPECT_EQ(flat.exitCode, 0) << flat.err.toStdString();
    // The flat listing prints one full DN per line.
    EXPECT_TRUE(flat.out.contains(QStringLiteral("OU=Филиал,") + testOu));

    const CliResult tree =
        cli(QStringList{QStringLiteral("ous"), QStringLiteral("--tree")} + connection);
    EXPECT_EQ(tree.exitCode, 0);
    // Takes the test OU's own name from its first RDN, so "OU=t1,OU=x,DC=…" gives "t1". The match
    // is exact, so that line must carry no indent.
    const qsizetype own = tree.out.indexOf(testOu.section(QLatin1Char(','), 0, 0).mid(3));
    ASSERT_GE(own, 0);
    // The child appears on the next line, indented by two spaces for one level.
    EXPECT_EQ(tree.out.value(own + 1), QStringLiteral("  Филиал"));

    const CliResult unreachable =
        cli({QStringLiteral("ous"), QStringLiteral("--domain"), QStringLiteral("nowhere.invalid")});
    EXPECT_EQ(unreachable.exitCode, 2);
    EXPECT_TRUE(unreachable.err.contains(QStringLiteral("Указанный домен не существует")))
        << unreachable.err.toStdString();
}

namespace {

// The shell commands of the README's examples that run kestrane-cli, each
// with its continuation lines joined.
QStringList readmeExamples() {
    // The README is read from the source tree that the KESTRANE_SOURCE_DIR macro names.
    QFile readme(QStringLiteral(KESTRANE_SOURCE_DIR "/README.md"));
    // EXPECT rather than ASSERT, because ASSERT macros only work in functions returning void. A
    // missing README gives no commands, and the caller's count check fails.
    EXPECT_TRUE(readme.open(QIODevice::ReadOnly));
    QStringList commands;
    bool inShellBlock = false;
    QString pending;
    for (const QString& line : QString::fromUtf8(readme.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("```"))) {
            // Any fence line ends the current block, and only a fence of exactly "```sh" opens
            // one. Commands in other languages' blocks are therefore skipped.
            inShellBlock = line == QStringLiteral("```sh");
            continue;
        }
        if (!inShellBlock) {
            continue;
        }
        pending += line;
        // A trailing backslash is dropped and the next line is appended with nothing between. Any
        // space the README puts before the backslash is what keeps the words apart.
        if (pending.endsWith(QLatin1Char('\\'))) {
            pending.chop(1);
            continue;
        }
        // Only commands that call the tool's built binary are kept; other shell lines in the block
        // are discarded.
        if (pending.contains(QStringLiteral("build/cli/kestrane-cli"))) {
            commands << pending;
        }
        pending.clear();
    }
    return commands;
}

} // namespace

TEST_F(CliTest, ReadmeExamplesRunAsWritten) {
    const QStringList examples = readmeExamples();
    // Requiring at least five commands stops the test from passing when the README parse finds
    // none.
    ASSERT_GE(examples.size(), 5) << examples.join(QLatin1Char('\n')).toStdString();
    // A checkout as the README describes it after scripts/run: the exported
    // pair of workbooks in .sandbox/samples, build/ and scripts/ at hand.
    const SampleCompany company =
        SampleCompany::forTestOu(testOu, uniqueName(QStringLiteral("r")).mid(2, 5));
    // The samples are placed under the paths the README examples use, with the names they use.
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral(".sandbox/samples")));
    company.writeWorkbooks(folder.filePath(QStringLiteral(".sandbox/samples/Пользователи.xlsx")),
                           folder.filePath(QStringLiteral(".sandbox/samples/Группы.xlsx")));
    const QDir buildDir =
        QFileInfo(QStringLiteral(KESTRANE_CLI)).dir().filePath(QStringLiteral(".."));
    // build and scripts are linked into the temporary folder, so the examples' relative paths
    // resolve from there.
    ASSERT_TRUE(QFile::link(buildDir.canonicalPath(), folder.filePath(QStringLiteral("build"))));
    ASSERT_TRUE(QFile::link(QStringLiteral(KESTRANE_SOURCE_DIR "/scripts"),
                            folder.filePath(QStringLiteral("scripts"))));
    for (const QString& example : examples) {
        // Each example runs through bash from the temporary folder. The sandbox's environment is
        // loaded first, and the && keeps a failed load from running the example without it.
        const CliResult result =
            RunProcess(QStringLiteral("bash"),
                       {QStringLiteral("-c"),
                        QStringLiteral("eval \"$(scripts/sandbox-domain env)\" && ") + example},
                       {}, folder.path());
        EXPECT_EQ(result.exitCode, 0) << example.toStdString() << "\n" << result.err.toStdString();
        // Each example must print something, so a command that silently does nothing fails.
        EXPECT_FALSE(result.out.isEmpty()) << example.toStdString();
    }
}

TEST_F(CliTest, DryRunPlanIsWhatTheRunThenDoes) {
    const SampleCompany company =
        SampleCompany::forTestOu(testOu, uniqueName(QStringLiteral("d")).mid(2, 5));
    const QString users = folder.filePath(QStringLiteral("users.xlsx"));
    const QString groups = folder.filePath(QStringLiteral("groups.xlsx"));
    company.writeWorkbooks(users, groups);
    const QStringList options = {QStringLiteral("--mode"),
                                 QStringLiteral("restore-other"),
                                 QStringLiteral("--domain"),
                                 sandbox->domain,
                                 QStringLiteral("--server"),
                                 sandbox->uri,
                                 QStringLiteral("--add-to-groups"),
                                 QStringLiteral("--groups-workbook"),
                                 groups};
    // The first six options are just mode, domain and server. The groups command does not take the
    // user-only options that follow them.
    ASSERT_EQ(cli(QStringList{QStringLiteral("groups"), groups} + options.mid(0, 6)).exitCode, 0);

    // Lists the DNs of users and OUs under the test OU. "1.1" asks for no attributes, because only
    // the DNs are compared.
    const auto objectsUnderTestOu = [&] {
        QStringList dns;
        for (const LdapEntry& entry : directory->searchSubtree(
                 pathOf(testOu), "(|(objectClass=user)(objectClass=organizationalUnit))",
                 {"1.1"})) {
            dns << entry.dn;
        }
        return dns;
    };
    // Taken after the groups run, so only what the users run adds counts as made.
    const QStringList before = objectsUnderTestOu();
    const CliResult check =
        cli(QStringList{QStringLiteral("users"), users, QStringLiteral("--dry-run"),
                        QStringLiteral("--password-file"), passwordFile()} +
            options);
    ASSERT_EQ(check.exitCode, 0) << check.out.join('\n').toStdString() << check.err.toStdString();
    // The summary line must count exactly the plan's "Строка N:" headers and report no problems.
    EXPECT_EQ(
        check.out.last(),
        QStringLiteral("Проверка: изменений в плане: %1, проблем: 0")
            .arg(check.out.filter(QRegularExpression(QStringLiteral("^Строка \\d+: "))).size()));
    const CliResult run = cli(QStringList{QStringLiteral("users"), users,
                                          QStringLiteral("--password-file"), passwordFile()} +
                              options);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    // Every object and membership the plan names is there now, with the
    // values it lists; and nothing else was added.
    QStringList planned;
    QString current;
    for (const QString& line : check.out) {
        static const QRegularExpression header(
            QStringLiteral("^Строка \\d+: (\\w+): (\\S+) (.*)$"));
        if (const auto match = header.match(line); match.hasMatch()) {
            // Cleared on every header, so indented lines under a non-create entry are not checked
            // against the previous object.
            current.clear();
            if (match.captured(2) == QStringLiteral("создать")) {
                current = match.captured(3);
                planned << current;
                EXPECT_NO_THROW(read(current, {"1.1"})) << line.toStdString();
            } else if (match.captured(2) == QStringLiteral("добавить")) {
                // The membership must now hold: the first part is the member and the second is the
                // group.
                const QStringList parts = match.captured(3).split(QStringLiteral(" в "));
                ASSERT_EQ(parts.size(), 2) << line.toStdString();
                EXPECT_TRUE(membersOf(parts[1]).contains(parts[0])) << line.toStdString();
            }
        } else if (line.startsWith(QStringLiteral("    ")) && !current.isEmpty() &&
                   !line.contains(QStringLiteral("пароль задаётся"))) {
            const QString attribute = line.mid(4).section(QStringLiteral(": "), 0, 0);
            const QString value = line.mid(4).section(QStringLiteral(": "), 1);
            // The value read back is wrapped in «» to match the plan's quoting.
            EXPECT_EQ(
                QStringLiteral("«") +
                    QString::fromUtf8(
                        read(current, {attribute.toUtf8()}).values(attribute.toUtf8()).value(0)) +
                    QStringLiteral("»"),
                value)
                << current.toStdString() << " " << attribute.toStdString();
        }
    }
    QStringList made;
    for (const QString& dn : objectsUnderTestOu()) {
        if (!before.contains(dn)) {
            made << dn;
        }
    }
    planned.sort();
    made.sort();
    // Equal sorted lists prove that the run made everything the plan named and nothing more.
    EXPECT_EQ(planned, made);
}

// What a load would take, as RFC 4180 CSV: every row to the last that holds
// a cell, every row as wide as the widest; a refused file exits 2 with why.
TEST(CliRead, PrintsTheSheetALoadWouldTakeAsCsv) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("read.xlsx"));
    WriteWorkbook(
        path, {{QStringLiteral("Учетная запись"), QStringLiteral("Описание")},
               {QStringLiteral("ivanov"), QStringLiteral("Отдел, «продаж»")},
               {},
               {QString(), QStringLiteral("две\nстроки"), QStringLiteral("кавычка \" в тексте")}});
    QProcess cli;
    cli.start(QStringLiteral(KESTRANE_CLI), {QStringLiteral("read"), path});
    ASSERT_TRUE(cli.waitForFinished(60000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    // The widest row has three cells, so every row is padded to three fields, including the empty
    // row ",,". Each row ends in CRLF. A cell with a comma, newline or quote is quoted, and an
    // inner quote is doubled.
    EXPECT_EQ(QString::fromUtf8(cli.readAllStandardOutput()),
              QStringLiteral("Учетная запись,Описание,\r\n"
                             "ivanov,\"Отдел, «продаж»\",\r\n"
                             ",,\r\n"
                             ",\"две\nстроки\",\"кавычка \"\" в тексте\"\r\n"));

    // The same QProcess object is reused for a second run on a file that does not exist.
    cli.start(QStringLiteral(KESTRANE_CLI),
              {QStringLiteral("read"), folder.filePath("missing.xlsx")});
    ASSERT_TRUE(cli.waitForFinished(60000));
    EXPECT_EQ(cli.exitCode(), 2);
    EXPECT_TRUE(
        QString::fromUtf8(cli.readAllStandardError()).contains(QStringLiteral("Нет такого файла")));
}

// An encrypted workbook's password comes from a file or standard input,
// never the command line; without it the command says what it needs.
TEST(CliRead, AnEncryptedWorkbookOpensWithThePasswordGivenOnStandardInput) {
    QTemporaryDir folder;
    const QString plain = folder.filePath(QStringLiteral("plain.xlsx"));
    WriteWorkbook(plain, {{QStringLiteral("Учетная запись")}, {QStringLiteral("ivanov")}});
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString secret = folder.filePath(QStringLiteral("secret.xlsx"));
    // Encrypts the plain workbook's bytes with the given password.
    WriteEncryptedWorkbook(secret, file.readAll(), QStringLiteral("Пароль-2026"));

    const CliResult opened =
        RunProcess(QStringLiteral(KESTRANE_CLI),
                   {QStringLiteral("read"), secret, QStringLiteral("--workbook-password-file"),
                    QStringLiteral("-")},
                   QStringLiteral("Пароль-2026\n").toUtf8());
    EXPECT_EQ(opened.exitCode, 0) << opened.err.toStdString();
    // The second output line holds the only data cell. trimmed() strips the CR left from the CRLF
    // row ending.
    EXPECT_EQ(opened.out.value(1).trimmed(), QStringLiteral("ivanov"));
    // With no password supplied, the tool exits 2 and says that the workbook needs one.
    const CliResult refused =
        RunProcess(QStringLiteral(KESTRANE_CLI), {QStringLiteral("read"), secret});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("нужен пароль книги")))
        << refused.err.toStdString();
}
