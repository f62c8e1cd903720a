/*
 * Tests undo end to end through kestrane-cli, run as its own process against the sandbox domain.
 * In each test a run writes a journal; the test may stop the run, kill it or alter its journal,
 * then runs `undo` on that journal. It then compares the directory with dumps taken before, or
 * checks that a refused or forced undo left the right objects. The fixture appends the sandbox's
 * domain and server to every CLI call, writes workbooks and a password file into its temporary
 * folder, and can copy a journal with records edited or added.
 */
#include "directory/directory_error.h"
#include "tests/support/cli_process.h"
#include "tests/support/sample_company.h"
#include "tests/support/sandbox_domain.h"
#include "tests/support/workbook_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs of kestrane-cli against the sandbox, each taken back by its journal.
class UndoTest : public DirectoryTest {
protected:
    CliResult cli(QStringList arguments) {
        // Appended to every call, undo included, so each call reaches the sandbox's controller.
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
        // The stamps are left out so that a state and the same state after a change and its undo
        // compare equal.
        return DumpBelow(*directory, testOu,
                         {"whenChanged", "uSNChanged", "dSCorePropagationData"});
    }

    QString workbook(const std::vector<QStringList>& rows) {
        // A unique name on each call, so several workbooks in one test do not overwrite each
        // other.
        const QString path =
            folder.filePath(uniqueName(QStringLiteral("w")) + QStringLiteral(".xlsx"));
        WriteWorkbook(path, rows);
        return path;
    }

    QString passwordFile() {
        // Rewritten at the same path on each call; AnAccountThatHasSignedInIsStillTakenBack signs
        // in with this password.
        return WritePasswordFile(folder.filePath(QStringLiteral("password")), "Undo-Pass-2026");
    }

    static QStringList header() {
        return {QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"), QStringLiteral("Имя"),
                QStringLiteral("Телефон"), QStringLiteral("Должность")};
    }

    // A run that makes one account in the test's OU; its journal.
    QString createOne(const QString& surname, const QString& name = uniqueName("one").left(20)) {
        // The account's CN becomes the surname followed by Один, which the tests rebuild as
        // "CN=<surname> Один". The default name is cut to 20 characters, like every account name
        // here.
        const CliResult created = cli(
            {QStringLiteral("users"),
             workbook({header(), {name, surname, QStringLiteral("Один"), QString(), QString()}}),
             QStringLiteral("--start-ou"), testOu, QStringLiteral("--password-file"),
             passwordFile(), QStringLiteral("--no-must-change-password")}); // they sign in
        // EXPECT rather than ASSERT, because GoogleTest's fatal assertions only work in functions
        // returning void; when the run fails, the returned journal may be empty.
        EXPECT_EQ(created.exitCode, 0) << created.err.toStdString();
        return created.journal;
    }

    // A copy of the journal at `path`, beside it, with its records edited
    // and `extra` records appended.
    static QString edited(const QString& path, const std::function<void(QJsonObject&)>& edit,
                          const QList<QJsonObject>& extra = {}) {
        QFile source(path);
        EXPECT_TRUE(source.open(QIODevice::ReadOnly));
        QByteArray text;
        while (!source.atEnd()) {
            // Each line is one JSON object; `edit` sees every record, head included, and may
            // change it in place.
            QJsonObject record = QJsonDocument::fromJson(source.readLine()).object();
            edit(record);
            text += QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
        }
        for (const QJsonObject& record : extra) {
            text += QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
        }
        // Beside the source with a fixed suffix, so a second edit of the same journal replaces the
        // first copy.
        const QString copy = path + QStringLiteral(".edited.journal");
        QFile target(copy);
        EXPECT_TRUE(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
        target.write(text);
        // Owner read and write only, since undo refuses a journal that others may write, as
        // JournalsThatAreNotTheUsersOwnAreRefused checks.
        target.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return copy;
    }

    // kestrane-cli creating 30 accounts in the test's OU, started.
    void startThirtyRows(QProcess& process, const char* stem, const QString& surname) {
        std::vector<QStringList> rows = {header()};
        // Rows 1 to 30 share a surname and take their number as the given name, so their CNs run
        // from "<surname> 1" to "<surname> 30".
        for (int i = 1; i <= 30; ++i) {
            rows.push_back({uniqueName(QString::fromLatin1(stem)).left(20), surname,
                            QString::number(i), QString(), QString()});
        }
        process.setProcessEnvironment(TestProcessEnvironment());
        // Started but not waited for: the caller reads its output and signals it midway.
        process.start(QStringLiteral(KESTRANE_CLI),
                      {QStringLiteral("users"), workbook(rows), QStringLiteral("--domain"),
                       sandbox->domain, QStringLiteral("--server"), sandbox->uri,
                       QStringLiteral("--start-ou"), testOu, QStringLiteral("--password-file"),
                       passwordFile()});
    }

    QString adminDn() const {
        return QStringLiteral("CN=Administrator,CN=Users,") + sandbox->baseDn;
    }
    QString guidOf(const QString& dn) {
        // The first objectGUID value as hex; empty when the entry has none.
        return QString::fromLatin1(read(dn, {"objectGUID"}).values("objectGUID").value(0).toHex());
    }

    QTemporaryDir folder;
};

QString op(const QJsonObject& record) {
    return record.value(QStringLiteral("op")).toString();
}

// A dry run's lines as the real run would say them.
QStringList asDone(QStringList lines) {
    // Every occurrence of the two dry-run phrases is put in the real run's wording; other lines
    // pass through unchanged.
    for (QString& line : lines) {
        line.replace(QStringLiteral("(будет удалён"), QStringLiteral("(удалён"))
            .replace(QStringLiteral("(атрибуты будут восстановлены"),
                     QStringLiteral("(атрибуты восстановлены"));
    }
    return lines;
}

} // namespace

TEST_F(UndoTest, CreateAndUpdateRunsAreTakenBackAndASecondUndoDoesNothing) {
    // The OU before any run, to compare with after both undos.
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
    // The journal has no permission bits for group or others.
    EXPECT_EQ(QFile::permissions(created.journal) & 0077, 0);
    const auto afterCreate = dump();

    // An update that puts one value and clears another.
    const QString dn = QStringLiteral("CN=Отмена Первый,") + testOu;
    // The update finds the account by its DN, clears the phone with an empty cell and replaces the
    // title.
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
    // Still different from afterCreate: the preview left the update's changes in place.
    EXPECT_NE(dump(), afterCreate); // a dry run changes nothing
    const CliResult updateUndone = undo(updated.journal);
    EXPECT_EQ(updateUndone.exitCode, 0) << updateUndone.out.join('\n').toStdString();
    // Undoing the update alone brings back the state right after the create run.
    EXPECT_EQ(dump(), afterCreate);

    const CliResult createUndone = undo(created.journal);
    EXPECT_EQ(createUndone.exitCode, 0) << createUndone.out.join('\n').toStdString();
    // The create's undo then removes both accounts, returning the OU to its first dump.
    EXPECT_EQ(dump(), empty);
    const CliResult again = undo(created.journal);
    EXPECT_EQ(again.exitCode, 0);
    // A journal that is already undone gives exit 0 and one line saying there is nothing to undo.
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
    // The groups run comes first, so the users run can add its accounts to those groups.
    const CliResult groupRun = cli(QStringList{QStringLiteral("groups"), groups} + mode);
    ASSERT_EQ(groupRun.exitCode, 0) << groupRun.err.toStdString();
    const auto withGroups = dump();
    const CliResult userRun =
        cli(QStringList{QStringLiteral("users"), users, QStringLiteral("--add-to-groups"),
                        QStringLiteral("--groups-workbook"), groups,
                        QStringLiteral("--password-file"), passwordFile()} +
            mode);
    ASSERT_EQ(userRun.exitCode, 0) << userRun.err.toStdString();

    // Each preview says what its undo then does: OUs that hold only what
    // the same undo deletes first are predicted deleted.
    const CliResult usersPreview = undo(userRun.journal, {QStringLiteral("--dry-run")});
    // Undone in reverse order: the users run first, back to the state with only the groups.
    const CliResult usersUndone = undo(userRun.journal);
    EXPECT_EQ(usersUndone.exitCode, 0) << usersUndone.out.join('\n').toStdString();
    // Each preview, once put in the past tense, matches the real undo's output line for line.
    EXPECT_EQ(asDone(usersPreview.out), usersUndone.out);
    EXPECT_EQ(dump(), withGroups);
    const CliResult groupsPreview = undo(groupRun.journal, {QStringLiteral("--dry-run")});
    const CliResult groupsUndone = undo(groupRun.journal);
    EXPECT_EQ(groupsUndone.exitCode, 0) << groupsUndone.out.join('\n').toStdString();
    EXPECT_EQ(asDone(groupsPreview.out), groupsUndone.out);
    // The groups' undo also deletes OUs, on at least one line.
    EXPECT_TRUE(groupsUndone.out.filter(QStringLiteral("OU: ")).size() > 0)
        << groupsUndone.out.join('\n').toStdString();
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
    // At once: a change in the same second as the run is a change all the same.
    DirectoryObject user = directory->bindByMoniker(pathOf(dn));
    user.put(QStringLiteral("pager"), QStringLiteral("после запуска"));
    user.setInfo();

    const CliResult kept = undo(created.journal);
    // Exit 1: undo keeps the account and says it was changed after the run.
    EXPECT_EQ(kept.exitCode, 1);
    EXPECT_TRUE(kept.out.join('\n').contains(QStringLiteral("изменён после запуска")))
        << kept.out.join('\n').toStdString();
    // Asking for no attributes only tests that the entry exists; a missing entry throws
    // DirectoryError.
    EXPECT_NO_THROW(read(dn, {"1.1"}));
    const CliResult forced = undo(created.journal, {QStringLiteral("--force")});
    EXPECT_EQ(forced.exitCode, 0) << forced.out.join('\n').toStdString();
    // With --force, the account is deleted all the same.
    EXPECT_THROW(read(dn, {"1.1"}), DirectoryError);
}

TEST_F(UndoTest, RunStoppedMidwayIsTakenBackExactly) {
    // Ctrl+C, and the end a session or a service manager asks for.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        // Taken afresh for each signal, after the previous round's undo.
        const auto empty = dump();
        QProcess process;
        startThirtyRows(process, "st", QStringLiteral("Прерванный"));
        QByteArray out;
        // Reads until the first account line shows up, so the signal lands midway; a 60 s wait
        // with no output also ends the loop.
        while (!out.contains("USER: ") && process.waitForReadyRead(60000)) {
            out += process.readAllStandardOutput();
        }
        ::kill(static_cast<pid_t>(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(60000));
        // After any of the three signals the CLI exits with 1 and prints the stop message on
        // stdout.
        EXPECT_EQ(process.exitCode(), 1);
        out += process.readAllStandardOutput();
        EXPECT_TRUE(out.contains("Обработка остановлена, не обработано строк: "))
            << out.toStdString();
        const QString err = QString::fromUtf8(process.readAllStandardError());
        // The journal path is the rest of the first stderr line after that label.
        const QString journal = err.section(QStringLiteral("Журнал запуска: "), 1)
                                    .section(QLatin1Char('\n'), 0, 0)
                                    .trimmed();
        ASSERT_FALSE(journal.isEmpty()) << err.toStdString();
        // The rows left are named as --rows takes them, the last among them.
        const QString left =
            err.section(QStringLiteral("Строки, не выполнившие свою работу: --rows "), 1)
                .section(QLatin1Char('\n'), 0, 0);
        // The unfinished rows are listed in --rows form, and row 30, the last, is among them.
        EXPECT_TRUE(left.endsWith(QStringLiteral(",30"))) << err.toStdString();
        // Some accounts were made before the signal, so undo has work to do.
        ASSERT_NE(dump(), empty);
        const CliResult undone = undo(journal);
        EXPECT_EQ(undone.exitCode, 0) << undone.out.join('\n').toStdString();
        // Undo leaves exactly what was there before the run, whichever signal stopped it.
        EXPECT_EQ(dump(), empty);
    }
}

TEST_F(UndoTest, AJournalThatCannotBeWrittenStopsTheRunBeforeAnyChange) {
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "the journal folder's parent is a link" : "a file stands in its place");
        // No journal, no run (file modes would not stop root, who runs CI); a
        // link on the way could send the journal where someone else chose.
        const QString dataHome =
            folder.filePath(link ? QStringLiteral("linked") : QStringLiteral("data"));
        // Each round has its own data home under the test folder, in which kestrane is either a
        // link to `elsewhere` or a plain file.
        ASSERT_TRUE(QDir().mkpath(dataHome));
        if (link) {
            ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("elsewhere"))));
            ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("elsewhere")),
                                    dataHome + QStringLiteral("/kestrane")));
        } else {
            QFile blocker(dataHome + QStringLiteral("/kestrane"));
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        const QString name = uniqueName(QStringLiteral("nj")).left(20);
        // Run directly, with XDG_DATA_HOME set to that data home, so the CLI looks for its journal
        // folder there.
        const CliResult result =
            RunProcess(QStringLiteral(KESTRANE_CLI),
                       {QStringLiteral("users"),
                        workbook({header(),
                                  {name, QStringLiteral("Без"), QStringLiteral("Журнала"),
                                   QString(), QString()}}),
                        QStringLiteral("--domain"), sandbox->domain, QStringLiteral("--server"),
                        sandbox->uri, QStringLiteral("--start-ou"), testOu,
                        QStringLiteral("--password-file"), passwordFile()},
                       {}, {}, {QStringLiteral("XDG_DATA_HOME=") + dataHome});
        // Exit 2 before any change: nothing on stdout, no account made, and nothing written
        // through the link.
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(result.err.startsWith(QStringLiteral("Журнал запуска не создаётся")))
            << result.err.toStdString();
        EXPECT_TRUE(result.out.isEmpty());
        EXPECT_THROW(read(QStringLiteral("CN=Без Журнала,") + testOu, {"1.1"}), DirectoryError);
        EXPECT_TRUE(QDir(folder.filePath(QStringLiteral("elsewhere"))).isEmpty());
    }
}

TEST_F(UndoTest, AnAccountThatHasSignedInIsStillTakenBack) {
    const QString name = uniqueName(QStringLiteral("si")).left(20);
    const QString journal = createOne(QStringLiteral("Вошедший"), name);
    const QString dn = QStringLiteral("CN=Вошедший Один,") + testOu;
    // A simple bind as the new account with its own password, which is what leaves
    // lastLogonTimestamp set.
    DirectorySettings user = sandbox->simpleSettings();
    user.user = name + QStringLiteral("@") + sandbox->domain;
    user.password = QStringLiteral("Undo-Pass-2026");
    // Reading the base DN with no attributes is enough to make the bind happen.
    LdapConnection(sandbox->uri, user).readEntry(sandbox->baseDn, {"1.1"});
    ASSERT_FALSE(read(dn, {"lastLogonTimestamp"}).values("lastLogonTimestamp").isEmpty())
        << "the sign-in left its trace";

    const CliResult undone = undo(journal);
    EXPECT_EQ(undone.exitCode, 0) << undone.out.join('\n').toStdString();
    EXPECT_THROW(read(dn, {"1.1"}), DirectoryError);
}

TEST_F(UndoTest, AKilledRunsUndoNeverReachesAnAccountMadeLaterAtTheSameName) {
    QProcess process;
    startThirtyRows(process, "kl", QStringLiteral("Убитый"));
    QByteArray out;
    // Three account lines are read before SIGKILL, which the CLI cannot catch, so the journal ends
    // wherever the kill found it.
    while (out.count("USER: ") < 3 && process.waitForReadyRead(60000)) {
        out += process.readAllStandardOutput();
    }
    ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
    ASSERT_TRUE(process.waitForFinished(60000));
    // QDir::Time sorts newest first, so the first entry is this run's journal.
    const QStringList journals =
        QDir(TestDataHome() + QStringLiteral("/kestrane/journal"))
            .entryList({QStringLiteral("*-users-create.journal")}, QDir::Files, QDir::Time);
    ASSERT_FALSE(journals.isEmpty());
    const QString journal =
        TestDataHome() + QStringLiteral("/kestrane/journal/") + journals.first();
    // Someone deletes the first account and makes another of their own at its name.
    const QString first = QStringLiteral("CN=Убитый 1,") + testOu;
    // Deleted through the test's own connection; a new user is then made at the same CN, with a
    // GUID of its own.
    directory->connectionFor(pathOf(testOu)).remove(first);
    DirectoryObject ou = directory->bindByMoniker(pathOf(testOu));
    DirectoryObject other = ou.create(QStringLiteral("user"), QStringLiteral("CN=Убитый 1"));
    other.put(QStringLiteral("samAccountName"), uniqueName(QStringLiteral("ot")).left(20));
    other.setInfo();

    // Forced, so the check that the object changed after the run does not stop undo; the new
    // account must survive anyway.
    const CliResult undone = undo(journal, {QStringLiteral("--force")});
    // An entry still exists at that DN, with a 16-byte GUID: the new account.
    EXPECT_EQ(read(first, {"objectGUID"}).values("objectGUID").value(0).size(), 16)
        << undone.out.join('\n').toStdString();
    const auto left = dump();
    EXPECT_EQ(left.size(), 2) << "the OU and the other account; every account of the run is gone";
}

TEST_F(UndoTest, JournalsThatAreNotTheUsersOwnAreRefused) {
    const QString journal = createOne(QStringLiteral("Чужой"));
    const QString dn = QStringLiteral("CN=Чужой Один,") + testOu;
    const QByteArray path = QFile::encodeName(journal);
    const QString link = folder.filePath(QStringLiteral("link.journal"));
    // A symbolic link to the real journal, for the first case.
    ASSERT_TRUE(QFile::link(journal, link));
    const QByteArray journalFolder = QFile::encodeName(QFileInfo(journal).absolutePath());
    struct Case {
        const char* name;
        QString path;
        std::function<void()> spoil;
        std::function<void()> mend;
    };
    // Each case spoils the journal or its folder in one way; the link case needs no spoiling.
    const std::vector<Case> cases = {
        {"through a symbolic link", link, [] {}, [] {}},
        {"writable by the group", journal, [&] { ::chmod(path.constData(), 0620); },
         [&] { ::chmod(path.constData(), 0600); }},
        {"owned by another user", journal,
         [&] { ASSERT_EQ(::chown(path.constData(), 65534, 65534), 0); },
         [&] { ASSERT_EQ(::chown(path.constData(), ::geteuid(), ::getegid()), 0); }},
        {"in a folder others may write", journal, [&] { ::chmod(journalFolder.constData(), 0777); },
         [&] { ::chmod(journalFolder.constData(), 0700); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        test.spoil();
        const CliResult refused = undo(test.path);
        // Mended before the next case, so each case spoils the journal in one way only.
        test.mend();
        // Exit 2 with a refusal, and the account the run made is still there.
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_TRUE(refused.err.contains(QStringLiteral("не принят"))) << refused.err.toStdString();
        EXPECT_NO_THROW(read(dn, {"1.1"}));
    }
}

TEST_F(UndoTest, AnEditedJournalCannotSteerUndoAtObjectsTheRunNeverTouched) {
    const QString created = createOne(QStringLiteral("Правленый"));
    const QString dn = QStringLiteral("CN=Правленый Один,") + testOu;
    const CliResult updated = cli(
        {QStringLiteral("users"),
         workbook(
             {{QStringLiteral("Учетная запись"), QStringLiteral("Distinguished Name"),
               QStringLiteral("Должность")},
              {QString::fromUtf8(read(dn, {"sAMAccountName"}).values("sAMAccountName").value(0)),
               dn, QStringLiteral("Инженер")}}),
         QStringLiteral("--mode"), QStringLiteral("update")});
    ASSERT_EQ(updated.exitCode, 0) << updated.err.toStdString();
    const QString admin = adminDn();
    const QString adminGuid = guidOf(admin);
    const QString adminsGroup = QStringLiteral("CN=Domain Admins,CN=Users,") + sandbox->baseDn;
    const QByteArray description = read(admin, {"description"}).values("description").value(0);
    // Administrator's description and the members of Domain Admins, to compare after each forced
    // undo.
    const auto before = std::make_pair(description, membersOf(adminsGroup));

    // The account the run made is Administrator now.
    const QString addEdited = edited(created, [&](QJsonObject& record) {
        // The add's outcome now claims Administrator's GUID as the account made, and loses its
        // `created` field.
        if (op(record) == QStringLiteral("outcome") && record.contains(QStringLiteral("guid"))) {
            record[QStringLiteral("guid")] = adminGuid;
            record.remove(QStringLiteral("created"));
        }
    });
    // The update changed Administrator's description, and made him a domain admin.
    const QString modifyEdited =
        edited(updated.journal,
               [&](QJsonObject& record) {
                   // Every modify record is pointed at Administrator, with a description change
                   // whose recorded before-value was never there.
                   if (op(record) == QStringLiteral("modify")) {
                       record[QStringLiteral("guid")] = adminGuid;
                       record[QStringLiteral("dn")] = admin;
                       record[QStringLiteral("changes")] = QJsonArray{
                           QJsonObject{{"attribute", "description"},
                                       {"before", QJsonArray{"подменено"}},
                                       {"after", QJsonArray{QString::fromUtf8(description)}}}};
                   }
               },
               {{{"op", "member"},
                 {"id", 900},
                 {"row", 1},
                 {"group", adminsGroup},
                 {"groupGuid", guidOf(adminsGroup)},
                 {"member", admin},
                 {"memberGuid", adminGuid},
                 {"absentBefore", true}},
                {{"op", "outcome"}, {"id", 900}, {"result", "applied"}}});
    // The appended record, id 900, claims the run added Administrator to Domain Admins and that
    // this was applied. Even forced, each forged journal must end with exit 1, and Administrator's
    // description and the group's members must stay as they were.
    for (const QString& journal : {addEdited, modifyEdited}) {
        const CliResult undone = undo(journal, {QStringLiteral("--force")});
        EXPECT_EQ(undone.exitCode, 1) << undone.out.join('\n').toStdString();
        EXPECT_EQ(std::make_pair(read(admin, {"description"}).values("description").value(0),
                                 membersOf(adminsGroup)),
                  before);
    }
    // A journal of another domain is not taken back here at all.
    const QString otherDomain = edited(created, [](QJsonObject& record) {
        if (op(record) == QStringLiteral("head")) {
            // Only the head's domain changes; every other record stays as the run wrote it.
            record[QStringLiteral("domain")] = QStringLiteral("DC=other,DC=test");
        }
    });
    const CliResult refused = undo(otherDomain);
    // Exit 2: undo refuses the journal as another domain's, and the account stays.
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("относится к домену DC=other,DC=test")))
        << refused.err.toStdString();
    EXPECT_NO_THROW(read(dn, {"1.1"}));
}
