/*
 * Runs the kestrane-cli executable as a child process against the sandbox domain, naming only the
 * domain plus options per case, and checks its output lines and exit codes. The connection test
 * walks four ways of connecting and compares each full report line by line. It deletes the
 * remembered-controllers file before each case so DNS discovery runs afresh, then checks a run
 * that reuses the remembered controller and one against a port where no server answers. The second
 * test restores groups and users from generated workbooks and updates one user's title from a
 * one-row workbook. It then lists the OU tree with and without --server, and checks results by
 * reading the directory directly.
 */
#include "tests/support/cli_process.h"
#include "tests/support/sample_company.h"
#include "tests/support/sandbox_domain.h"
#include "tests/support/workbook_fixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// kestrane-cli on a workstation of the domain: given the domain's name and
// nothing else, it finds the controller itself.
class CliDomainTest : public DirectoryTest {
protected:
    // Starts the CLI built at KESTRANE_CLI with the given arguments and writes input to its
    // standard input; the result carries the exit code, the output lines in out and the error text
    // in err.
    CliResult cli(const QStringList& arguments, const QByteArray& input = {}) {
        return RunProcess(QStringLiteral(KESTRANE_CLI), arguments, input);
    }

    // The only configuration every run gets: the sandbox domain's name, with no server.
    QStringList domainOption() const { return {QStringLiteral("--domain"), sandbox->domain}; }

    // Holds the workbooks a test writes; QTemporaryDir removes the folder when the fixture is
    // destroyed.
    QTemporaryDir folder;
};

} // namespace

TEST_F(CliDomainTest, ConnectionSaysWhichControllerHowFoundHowEncryptedAndWho) {
    // Expected report lines are built from the sandbox's host, base DN and admin user, so the same
    // table holds on any sandbox.
    const QString ldap = QStringLiteral("ldap://") + sandbox->host;
    const QString controller = QStringLiteral("Контроллер домена: ") + sandbox->host;
    const QString context = QStringLiteral("Контекст именования: ") + sandbox->baseDn;
    const QString kerberos = QStringLiteral("Вход: Kerberos, ") + sandbox->adminUser;
    const QString simple = QStringLiteral("Вход: простой, ") + sandbox->adminUser;
    // Options for a simple bind; the password file "-" makes the CLI read the password from
    // standard input, which every case feeds with the admin password.
    const QStringList simpleBind = {QStringLiteral("--user"), sandbox->adminUser,
                                    QStringLiteral("--bind-password-file"), QStringLiteral("-")};
    // The sandbox has one site, which holds every address.
    const QString site = QStringLiteral("Default-First-Site-Name");
    // The line naming the site-specific SRV record that discovery used, expected whenever no
    // --server is given.
    const QString siteRecord = QStringLiteral("Найден: DNS SRV _ldap._tcp.%1._sites.dc._msdcs.%2 "
                                              "(контроллер сайта этого компьютера)")
                                   .arg(site, sandbox->domain);
    // The line saying which site the controller's LDAP ping answer placed this machine in, and
    // which host answered.
    const QString siteLine = QStringLiteral("Сайт этого компьютера: %1 (по ответу %2 на LDAP-пинг)")
                                 .arg(site, sandbox->host);
    // One case: a label for failure messages, the options added after "connection --domain
    // <name>", and the exact output lines expected, in order.
    struct Case {
        const char* name;
        QStringList options;
        QStringList expected;
    };
    const Case cases[] = {
        {"nothing configured",
         {},
         {controller, siteRecord, siteLine, QStringLiteral("Адрес: ") + ldap,
          QStringLiteral("Защита соединения: Kerberos sealing"), kerberos, context}},
        {"Kerberos with ldaps:// given",
         {QStringLiteral("--server"), sandbox->uri},
         {controller, QStringLiteral("Найден: параметр --server"),
          QStringLiteral("Адрес: ") + sandbox->uri,
          QStringLiteral("Защита соединения: LDAPS, Kerberos с привязкой к каналу TLS"), kerberos,
          context}},
        {"simple bind over LDAPS",
         QStringList{QStringLiteral("--server"), sandbox->uri} + simpleBind,
         {controller, QStringLiteral("Найден: параметр --server"),
          QStringLiteral("Адрес: ") + sandbox->uri, QStringLiteral("Защита соединения: LDAPS"),
          simple, context}},
        {"simple bind found in DNS",
         simpleBind,
         {controller, siteRecord, siteLine, QStringLiteral("Адрес: ") + ldap,
          QStringLiteral("Защита соединения: StartTLS"), simple, context}},
    };
    // The file where the CLI remembers the controllers it found, under the test cache home.
    const QString memory = TestCacheHome() + QStringLiteral("/kestrane/controllers.json");
    for (const Case& c : cases) {
        QFile::remove(memory); // each case finds its controller afresh
        // The admin password goes to standard input in every case, but only the simple-bind cases
        // point the password file at it.
        const CliResult result =
            cli(QStringList{QStringLiteral("connection")} + domainOption() + c.options,
                sandbox->adminPassword.toUtf8());
        EXPECT_EQ(result.exitCode, 0) << c.name << ": " << result.err.toStdString();
        // The whole output is compared, so an extra, missing or reordered line fails the case.
        EXPECT_EQ(result.out, c.expected) << c.name;
    }

    // The next run meets the controller the one before it found, and says so.
    const CliResult again = cli(QStringList{QStringLiteral("connection")} + domainOption());
    // The second and third output lines are indexed below, so at least three must be there.
    ASSERT_GE(again.out.size(), 3);
    // A remembered controller is reported as "remembered during the search" followed by the record
    // text. mid(8) drops the eight characters "Найден: " from siteRecord, leaving the SRV name and
    // its note. The line ends by saying the controller serves while it answers.
    EXPECT_TRUE(
        again.out[1].startsWith(QStringLiteral("Найден: запомнен при поиске ")) &&
        again.out[1].endsWith(siteRecord.mid(8) + QStringLiteral("; служит, пока отвечает")))
        << again.out[1].toStdString();
    // The site line stays the same as in a fresh discovery, even though the controller comes from
    // memory.
    EXPECT_EQ(again.out[2], siteLine);

    // Port 1 on loopback, given as an ldaps address, where the connection is expected to fail.
    const CliResult unreachable =
        cli(QStringList{QStringLiteral("connection"), QStringLiteral("--server"),
                        QStringLiteral("ldaps://127.0.0.1:1")} +
            domainOption());
    // A failed connection gives exit code 2, nothing on the output and an error starting "No
    // connection to the domain's directory".
    EXPECT_EQ(unreachable.exitCode, 2);
    EXPECT_TRUE(unreachable.out.isEmpty());
    EXPECT_TRUE(unreachable.err.startsWith(QStringLiteral("Нет соединения с каталогом домена")))
        << unreachable.err.toStdString();
}

TEST_F(CliDomainTest, RestoresUpdatesAndListsWithNothingConfiguredButTheDomain) {
    // Names in the sample company carry five characters taken from a fresh unique name, so runs
    // against the same sandbox don't collide.
    const SampleCompany company =
        SampleCompany::forTestOu(testOu, uniqueName(QStringLiteral("d")).mid(2, 5));
    const QString users = folder.filePath(QStringLiteral("users.xlsx"));
    const QString groups = folder.filePath(QStringLiteral("groups.xlsx"));
    company.writeWorkbooks(users, groups);
    // Restore-other mode with only the domain named, shared by the groups run and the users run.
    const QStringList restore =
        QStringList{QStringLiteral("--mode"), QStringLiteral("restore-other")} + domainOption();

    // Groups are restored first; the users run then adds each user to groups named in the same
    // groups workbook.
    const CliResult groupRun = cli(QStringList{QStringLiteral("groups"), groups} + restore);
    EXPECT_EQ(groupRun.exitCode, 0) << groupRun.err.toStdString();
    // Passwords are generated: ten characters, symbols included.
    const CliResult userRun = cli(
        QStringList{QStringLiteral("users"), users, QStringLiteral("--add-to-groups"),
                    QStringLiteral("--groups-workbook"), groups, QStringLiteral("--generate"),
                    QStringLiteral("--length"), QStringLiteral("10"), QStringLiteral("--symbols")} +
        restore);
    EXPECT_EQ(userRun.exitCode, 0) << userRun.err.toStdString();
    const SampleCompany::User& first = company.users.front();
    // The DN where the restore is expected to place the first user: display name as CN, then its
    // OU path and the base DN.
    const QString dn =
        QStringLiteral("CN=%1,%2,%3").arg(first.displayName, first.ouPath, sandbox->baseDn);
    EXPECT_EQ(read(dn, {"userAccountControl"}).values("userAccountControl").value(0), "512");
    // Membership is checked from the group's side: the user's DN must be among the members of the
    // user's first group in the company's groups OU.
    EXPECT_EQ(membersOf(QStringLiteral("CN=%1,%2,%3")
                            .arg(first.groups.front(), company.groupsOuPath(), sandbox->baseDn))
                  .contains(dn),
              true);

    // A one-row update sheet: the account, its DN and a new title under the header "Должность".
    const QString update = folder.filePath(QStringLiteral("update.xlsx"));
    WriteWorkbook(update, {{QStringLiteral("Учетная запись"), QStringLiteral("Distinguished Name"),
                            QStringLiteral("Должность")},
                           {first.account, dn, QStringLiteral("Главный бухгалтер")}});
    // Update mode with only the domain named; the new title is read back from the directory.
    const CliResult updateRun =
        cli(QStringList{QStringLiteral("users"), update, QStringLiteral("--mode"),
                        QStringLiteral("update")} +
            domainOption());
    EXPECT_EQ(updateRun.exitCode, 0) << updateRun.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(read(dn, {"title"}).values("title").value(0)),
              QStringLiteral("Главный бухгалтер"));

    // The OU query names the domain as its server on three labels and more;
    // a configured server serves it all the same.
    for (const QStringList& server :
         {QStringList{}, QStringList{QStringLiteral("--server"), sandbox->uri}}) {
        const CliResult ous = cli(QStringList{QStringLiteral("ous"), QStringLiteral("--tree")} +
                                  domainOption() + server);
        EXPECT_EQ(ous.exitCode, 0) << ous.err.toStdString();
        // indexOf matches whole lines, so the company's root OU must appear as a line of its own,
        // unindented.
        const qsizetype own = ous.out.indexOf(company.rootOu);
        ASSERT_GE(own, 0) << ous.out.join(QLatin1Char('\n')).toStdString();
        // The line after it must be indented two spaces, a unit below the root; value() gives an
        // empty string if the root is the last line, which fails the check.
        EXPECT_TRUE(ous.out.value(own + 1).startsWith(QStringLiteral("  ")))
            << "its units below it";
    }
}
