/*
 * Drives the user job through the sandbox directory and a password file, and checks the exact log
 * lines, summary messages, stored attributes and sign-in with the resulting passwords. Each
 * fixture test loads a sheet, adjusts host.options and calls run or runUsers. The job reports
 * through host.logSink, state.log() and the messages list, and sets state.userJobDone. The tests
 * also cover pre-checks that refuse a run before any row, stop requests, rows processed on several
 * lanes, accounts left half made, and the free functions FailedRowStatus, DefaultPasswordLength
 * and GeneratedPasswordRefusal.
 */
#include "directory/error_texts.h"
#include "tests/support/job_test.h"
#include "users/password_file.h"
#include "users/password_policy.h"
#include "users/user_job.h"
#include "users/user_job_texts.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Points every run at testOu and defaults to the creation mode. run(false) limits a run to the
// selected sheet rows.
class UserJobTest : public JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        host.options.startOu = testOu;
    }
    void loadSheet(const QStringList& headers, const std::vector<QStringList>& rows) {
        loadUsers(headers, rows);
    }
    UserRunEnd run(bool allRows = true) { return runUsers(JobMode::CreateAccounts, allRows); }
    static QString summary(int created, int skipped) { return userSummary(created, skipped); }
};

// Shared headers. Several rows give only three cells, so cells past a row's end behave as empty.
const QStringList Headers = {QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"),
                             QStringLiteral("Имя"), QStringLiteral("Телефон"),
                             QStringLiteral("Должность")};

} // namespace

// A refused-password text becomes the fixed not-set marker only in the modes that create or
// restore accounts. An update shows the raw text in parentheses. The match is exact: the same text
// with a trailing period is shown verbatim even in the creation mode.
TEST(FailedRowStatus, MapsRefusedPasswordsOnlyWhereAccountsAreCreated) {
    const QString missing = QStringLiteral("На сервере нет такого объекта");
    EXPECT_EQ(FailedRowStatus(JobMode::CreateAccounts, missing), UserJobText::PasswordNotSet);
    EXPECT_EQ(FailedRowStatus(JobMode::RestoreOtherDomain, missing), UserJobText::PasswordNotSet);
    EXPECT_EQ(FailedRowStatus(JobMode::UpdateExisting, missing),
              QStringLiteral("(") + missing + QLatin1Char(')'));
    EXPECT_EQ(FailedRowStatus(JobMode::CreateAccounts, missing + QLatin1Char('.')),
              QStringLiteral("(На сервере нет такого объекта.)"));
    EXPECT_EQ(FailedRowStatus(JobMode::RestoreSameDomain, PasswordPolicyText),
              UserJobText::PasswordNotSet);
    EXPECT_EQ(FailedRowStatus(JobMode::UpdateExisting, PasswordPolicyText),
              QStringLiteral("(") + PasswordPolicyText + QLatin1Char(')'));
}

TEST_F(UserJobTest, CreatesEnabledAccountsWithTheExactLogAndSummary) {
    // Names come from account() so that each test's accounts are distinct in the shared sandbox.
    const QString first = account("ivanov");
    const QString second = account("petrova");
    // The spaces and tab around the first name must be trimmed before the name becomes
    // sAMAccountName and the UPN.
    loadSheet(Headers,
              {{QStringLiteral("  ") + first + QStringLiteral("\t"), QStringLiteral("Иванов"),
                QStringLiteral("Иван"), QStringLiteral("1234567"), QStringLiteral("Инженер")},
               {second, QStringLiteral("Петрова"), QStringLiteral("Анна"), QString(), QString()}});
    host.options.tickedBoxes.remove(QStringLiteral("CBTitle")); // an unticked column is not written
    QStringList log;
    // Capturing the sink shows that every line goes both to the sink and into state.log(), in the
    // same order.
    host.logSink = [&](const QString& line) { log << line; };

    EXPECT_EQ(run(), UserRunEnd::Completed);
    const QStringList expected = {Sep, QStringLiteral("USER: %1 (создан)").arg(first), Sep,
                                  QStringLiteral("USER: %1 (создан)").arg(second), Sep};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(state.log(), expected);
    EXPECT_EQ(messages, QStringList{summary(2, 0)});
    EXPECT_TRUE(state.userJobDone);

    // The CN is the surname, a space and the given name.
    const QString dn = QStringLiteral("CN=Иванов Иван,") + testOu;
    EXPECT_EQ(QString::fromUtf8(valueOf(dn, "sAMAccountName")), first);
    EXPECT_EQ(QString::fromUtf8(valueOf(dn, "userPrincipalName")),
              first + QStringLiteral("@") + sandbox->domain);
    EXPECT_EQ(valueOf(dn, "telephoneNumber"), "1234567");
    // Title was unticked above, so the 'Инженер' cell was not written.
    EXPECT_EQ(valueOf(dn, "title"), QByteArray());
    EXPECT_EQ(valueOf(dn, "userAccountControl"), "512");
    EXPECT_EQ(valueOf(QStringLiteral("CN=Петрова Анна,") + testOu, "telephoneNumber"),
              QByteArray());
    EXPECT_EQ(signInError(first + QStringLiteral("@") + sandbox->domain, DefaultPassword),
              QString());
    EXPECT_EQ(QFile(passwordFile.path()).size(), 0); // prepared, and no line for a default password
}

TEST_F(UserJobTest, SecondRunSkipsEveryRowWithTheDirectorysMessage) {
    const QString name = account("twice");
    loadSheet(Headers, {{name, QStringLiteral("Дважды"), QStringLiteral("Созданный")}});
    run();
    // The second run meets the account made by the first. The row is skipped with the directory's
    // own "object exists" text, not a message made by the job.
    EXPECT_EQ(run(), UserRunEnd::Completed);
    EXPECT_EQ(
        state.log(),
        QStringList({Sep, QStringLiteral("USER: %1 (Объект уже существует)").arg(name), Sep}));
    EXPECT_EQ(messages, QStringList{summary(0, 1)});
}

TEST_F(UserJobTest, GeneratedPasswordsAreRecordedAndSignIn) {
    const QString name = account("gen");
    loadSheet(Headers,
              {{QStringLiteral(" ") + name, QStringLiteral("Генерат"), QStringLiteral("Пароль")}});
    // The default password is cleared so that only generated passwords can be used; generation is
    // on, so the pre-check does not refuse the run.
    host.options.defaultPassword.clear();
    host.options.generatePasswords = true;
    host.options.passwordLength = 12;
    host.options.passwordSymbols = true;
    run();
    // The summary says where the passwords went.
    EXPECT_EQ(messages, QStringList{summary(1, 0) + QStringLiteral("\rПароли записаны в файл: ") +
                                    passwordFile.path()});
    QFile file(passwordFile.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file holds one line per generated password: the account, a space, the password and CRLF.
    const QString line = QString::fromUtf8(file.readAll());
    ASSERT_TRUE(line.startsWith(name + QLatin1Char(' ')))
        << line.toStdString(); // the account trimmed
    ASSERT_TRUE(line.endsWith(QStringLiteral("\r\n")));
    // Drops the name, its space and the two CRLF characters, leaving the password alone, which
    // must be exactly the 12 characters asked for.
    const QString password = line.mid(name.size() + 1).chopped(2);
    EXPECT_EQ(password.size(), 12);
    EXPECT_EQ(signInError(name + QStringLiteral("@") + sandbox->domain, password), QString());
}

TEST_F(UserJobTest, OnlySelectedRowsBelongToAContextMenuRun) {
    std::vector<QStringList> rows;
    for (int i = 1; i <= 6; ++i) {
        rows.push_back({account("sel"), QStringLiteral("Выбор"), QString::number(i)});
    }
    loadSheet(Headers, rows);
    // Selections 2 and 5 pick rows[1] and rows[4], so selection numbers run one above the vector
    // index.
    host.userSheet.setRowSelected(2, true);
    host.userSheet.setRowSelected(5, true);
    run(false);
    EXPECT_EQ(state.log(),
              QStringList({Sep, QStringLiteral("USER: %1 (создан)").arg(rows[1][0]), Sep,
                           QStringLiteral("USER: %1 (создан)").arg(rows[4][0]), Sep}));

    host.userSheet.setRowSelected(2, false);
    host.userSheet.setRowSelected(5, false);
    run(false);
    // With nothing selected no row is processed: only the separator remains, and the summary reads
    // 0 and 0.
    EXPECT_EQ(state.log(), QStringList{Sep});
    EXPECT_EQ(messages, QStringList{summary(0, 0)});
}

TEST_F(UserJobTest, PreChecksRefuseTheRunBeforeAnyRow) {
    // An English account header is not recognised, so the pre-check refuses the run, leaving the
    // opening separator and still marking the job done.
    loadSheet({QStringLiteral("Account name"), QStringLiteral("Фамилия")},
              {{QStringLiteral("x"), QStringLiteral("y")}});
    EXPECT_EQ(run(), UserRunEnd::PreCheckFailed);
    EXPECT_EQ(messages, QStringList{UserJobText::MissingAccountColumn});
    EXPECT_EQ(state.log(), QStringList{Sep});
    EXPECT_TRUE(state.userJobDone);

    loadSheet(Headers, {{account("nopass"), QStringLiteral("Без"), QStringLiteral("Пароля")}});
    // With generation off and no default password, creation has no password to set. The run is
    // refused before the password file is even made.
    host.options.defaultPassword.clear();
    EXPECT_EQ(run(), UserRunEnd::PreCheckFailed);
    EXPECT_EQ(messages, QStringList{UserJobText::MissingDefaultPassword});
    EXPECT_EQ(state.log(), QStringList{Sep});
    EXPECT_FALSE(QFile::exists(passwordFile.path()));

    // An update needs a password only when it sets one.
    messages.clear();
    host.options.setPasswordOnUpdate = true;
    EXPECT_EQ(runUsers(JobMode::UpdateExisting), UserRunEnd::PreCheckFailed);
    EXPECT_EQ(messages, QStringList{UserJobText::MissingDefaultPassword});
    messages.clear();
    host.options.setPasswordOnUpdate = false;
    EXPECT_EQ(runUsers(JobMode::UpdateExisting), UserRunEnd::Completed);
    EXPECT_NE(messages.value(0), UserJobText::MissingDefaultPassword);
}

TEST_F(UserJobTest, EmptyNameCellsFailOnlyTheirRow) {
    // A 'Каноническое имя' column supplies the CN directly, so an empty cell in it leaves the row
    // without a name.
    const QStringList headers = {QStringLiteral("Учетная запись"),
                                 QStringLiteral("Каноническое имя")};
    const QString before = account("before");
    const QString empty = account("empty");
    const QString after = account("after");
    loadSheet(
        headers,
        {{before, QStringLiteral("До")}, {empty, QString()}, {after, QStringLiteral("После")}});
    run();
    const QStringList log = state.log();
    ASSERT_EQ(log.size(), 7);
    EXPECT_EQ(log[1], QStringLiteral("USER: %1 (создан)").arg(before));
    EXPECT_EQ(
        log[3],
        QStringLiteral("USER: %1 (Пустая ячейка \"Каноническое имя\": учетная запись не создана)")
            .arg(empty));
    EXPECT_EQ(log[5], QStringLiteral("USER: %1 (создан)").arg(after));
    EXPECT_EQ(messages, QStringList{summary(2, 1)});
    EXPECT_FALSE(valueOf(QStringLiteral("CN=После,") + testOu, "cn").isEmpty());

    // Without that column the name is surname and given name: both empty is no name.
    const QString blank = account("blank");
    // The given name is one space, so after trimming both name cells are empty and the row has no
    // name.
    loadSheet({QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"), QStringLiteral("Имя")},
              {{blank, QString(), QStringLiteral(" ")}});
    run();
    EXPECT_EQ(state.log().value(1),
              QStringLiteral("USER: %1 (Пустые ячейки \"Фамилия\" и \"Имя\": учетная запись не "
                             "создана)")
                  .arg(blank));
    // The escaped single-space CN must not exist, proving that the blank name was never used.
    EXPECT_FALSE(exists(QStringLiteral("CN=\\ ,") + testOu));
}

TEST_F(UserJobTest, TickedColumnMissingFromTheSheetFailsEachRow) {
    const QString name = account("nomiddle");
    loadSheet(Headers, {{name, QStringLiteral("Без"), QStringLiteral("Отчества")}});
    // Middle name is ticked, but the sheet has no such column. Each row fails on its own, and the
    // run is not refused.
    host.options.tickedBoxes << QStringLiteral("CBMiddleName");
    run();
    EXPECT_EQ(state.log()[1],
              QStringLiteral("USER: %1 (Отсутствует колонка \"Отчество\")").arg(name));
    EXPECT_EQ(messages, QStringList{summary(0, 1)});
}

TEST_F(UserJobTest, UnusablePasswordFileRefusesTheRunBeforeAnyChange) {
    // A missing folder, and a link that another user could plant where the file belongs.
    const QString theirs = folder.filePath(QStringLiteral("theirs.txt"));
    // passwords.txt is made a link to a file that does not exist. Opening through it must be
    // refused, just as a missing folder is.
    QFile::link(theirs, folder.filePath(QStringLiteral("passwords.txt")));
    for (const QString& path : {folder.filePath(QStringLiteral("missing/passwords.txt")),
                                folder.filePath(QStringLiteral("passwords.txt"))}) {
        const QString name = account("nofile");
        loadSheet(Headers, {{name, QStringLiteral("Без"), QStringLiteral("Файла")}});
        host.options.generatePasswords = true;
        host.options.passwordLength = 10;
        // The job is built directly around this file instead of the fixture's, and the run state
        // is started beforehand.
        PasswordFile unusable(path);
        messages.clear();
        state.startRun(true);
        const UserRunEnd end = UserJob({host, state, *directory, unusable}).run();
        // The failure belongs to no row: one message naming the path, only the separator in the
        // log, and no account added.
        EXPECT_EQ(end, UserRunEnd::FailedOutsideRows);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains(path)) << messages[0].toStdString();
        EXPECT_EQ(state.log(), QStringList{Sep});
        EXPECT_TRUE(state.userJobDone);
        EXPECT_FALSE(exists(QStringLiteral("CN=Без Файла,") + testOu));
    }
    EXPECT_FALSE(QFile::exists(theirs)) << "nothing written through the link";

    // A run that records no password does not need the file at all.
    const QString fixed = account("fixed");
    loadSheet(Headers, {{fixed, QStringLiteral("Без"), QStringLiteral("Записи")}});
    // With generation off no password is recorded, so a file in a missing folder does not block
    // the run.
    host.options.generatePasswords = false;
    PasswordFile unwritable(folder.filePath(QStringLiteral("missing/passwords.txt")));
    state.startRun(true);
    EXPECT_EQ(UserJob({host, state, *directory, unwritable}).run(), UserRunEnd::Completed);
    EXPECT_EQ(state.log().value(1), QStringLiteral("USER: %1 (создан)").arg(fixed));
}

TEST_F(UserJobTest, StopRequestEndsTheRunAfterTheCurrentRow) {
    // One lane makes rows run strictly in turn, so a stop raised during the first row leaves
    // exactly one row unprocessed.
    lanes = 1;
    const QString first = account("stop1");
    loadSheet(Headers, {{first, QStringLiteral("Стоп"), QStringLiteral("Один")},
                        {account("stop2"), QStringLiteral("Стоп"), QStringLiteral("Два")}});
    // The stop flag is raised as soon as any row's result is logged.
    host.logSink = [this](const QString& line) {
        if (line.startsWith(QStringLiteral("USER: "))) {
            state.stopRequested = true;
        }
    };
    run();
    const QString stopped = QStringLiteral("Обработка остановлена, не обработано строк: 1");
    // The summary and the log end with what the stop left undone.
    EXPECT_EQ(state.log(),
              QStringList({Sep, QStringLiteral("USER: %1 (создан)").arg(first), Sep, stopped}));
    // The summary is the created and skipped counts, then \r and the same stop line that ends the
    // log.
    EXPECT_EQ(messages, QStringList{summary(1, 0) + QLatin1Char('\r') + stopped});
}

TEST_F(UserJobTest, AccountAnEarlierRunLeftUnfinishedIsFinishedNotRefused) {
    const QString half = account("half");
    const QString whole = account("whole");
    // As a run cut off after the add leaves it: disabled, without a password.
    DirectoryObject left = directory->bindByMoniker(pathOf(testOu))
                               .create(QStringLiteral("user"), QStringLiteral("CN=Недо Созданный"));
    left.put(QStringLiteral("samAccountName"), half);
    left.setInfo();
    loadSheet(Headers, {{half, QStringLiteral("Недо"), QStringLiteral("Созданный")},
                        {whole, QStringLiteral("Вполне"), QStringLiteral("Созданный")}});
    host.options.generatePasswords = true;
    host.options.passwordLength = 10;
    host.options.passwordSymbols = true;
    run();
    // The half-made account is finished and logged with its own status, distinct from a fresh
    // creation.
    EXPECT_EQ(state.log(),
              QStringList({Sep, QStringLiteral("USER: %1 (создание завершено)").arg(half), Sep,
                           QStringLiteral("USER: %1 (создан)").arg(whole), Sep}));
    // 512 means the account was enabled once its password was set.
    EXPECT_EQ(valueOf(QStringLiteral("CN=Недо Созданный,") + testOu, "userAccountControl"), "512");
    QFile recorded(passwordFile.path());
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    // Its generated password is written first in the file, so finishing the account also sets and
    // records a password.
    EXPECT_TRUE(recorded.readAll().startsWith((half + QLatin1Char(' ')).toUtf8()));

    // A finished account is another's: a second run leaves both alone.
    run();
    // Both rows now meet finished accounts and are refused with the directory's exists text.
    EXPECT_EQ(state.log().filter(QStringLiteral("(Объект уже существует)")).size(), 2);
}

TEST_F(UserJobTest, CellsThatWouldNameAServerOrBreakALineFailTheirRow) {
    const QString target = QStringLiteral("CN=Цель,") + testOu;
    loadSheet({QStringLiteral("Учетная запись"), QStringLiteral("Distinguished Name")},
              {{QStringLiteral("server"), QStringLiteral("evil.example:389/") + target},
               {QStringLiteral("nul"), target + QChar(0) + QStringLiteral(",OU=Elsewhere")},
               {QStringLiteral("forged\nUSER: someone (обновлено)"),
                QStringLiteral("CN=Нет,") + testOu}});
    host.options.tickedBoxes.clear();
    runUsers(JobMode::UpdateExisting);
    const QStringList log = state.log();
    // Seven lines: four separators and three failed rows.
    ASSERT_EQ(log.size(), 7) << log.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(log[1], QStringLiteral("USER: server (в ячейке «Distinguished Name» указан сервер "
                                     "(«evil.example:389»): сервер задают только настройки "
                                     "подключения)"));
    EXPECT_TRUE(log[3].startsWith(
        QStringLiteral("USER: nul (в ячейке «Distinguished Name» перевод строки или символ NUL")))
        << log[3].toStdString();
    // A line break in a cell is shown, never carried into the log.
    EXPECT_TRUE(log[5].startsWith(QStringLiteral("USER: forged\\nUSER: someone (обновлено) (")))
        << log[5].toStdString();

    loadSheet(Headers,
              {{QStringLiteral("two\rlines"), QStringLiteral("Две"), QStringLiteral("Строки")}});
    run();
    EXPECT_TRUE(state.log().value(1).startsWith(
        QStringLiteral("USER: two\\rlines (в ячейке «Учетная запись» перевод строки")))
        << state.log().value(1).toStdString();
    EXPECT_FALSE(exists(QStringLiteral("CN=Две Строки,") + testOu));
}

TEST_F(UserJobTest, PasswordThePolicyRefusesLeavesTheAccountDisabledWithTheMarker) {
    const QString name = account("weak");
    loadSheet(Headers, {{name, QStringLiteral("Слабый"), QStringLiteral("Пароль")}});
    // This password is expected to be refused by the directory, so the account is added but never
    // enabled.
    host.options.defaultPassword = QStringLiteral("onlylowercase"); // fails the complexity rule
    run();
    EXPECT_EQ(state.log().value(1),
              QStringLiteral("USER: %1 (пароль не был задан, т.к. не соответствует требованиям "
                             "сложности)")
                  .arg(name));
    EXPECT_EQ(
        valueOf(QStringLiteral("CN=Слабый Пароль,") + testOu, "userAccountControl").toInt() & 2, 2);
    EXPECT_FALSE(QFile::exists(passwordFile.path())); // a fixed password is never recorded
}

// The sandbox keeps the domain's default policy: at least 7 characters.
TEST_F(UserJobTest, GeneratedLengthBelowTheDomainsMinimumRefusesTheRunBeforeAnyRow) {
    const QString name = account("short");
    loadSheet(Headers, {{name, QStringLiteral("Короткий"), QStringLiteral("Пароль")}});
    host.options.generatePasswords = true;
    // Six is one below the sandbox minimum of 7. The pre-check refuses before the password file or
    // any account is made, and names both numbers.
    host.options.passwordLength = 6;
    EXPECT_EQ(run(), UserRunEnd::PreCheckFailed);
    EXPECT_EQ(messages, QStringList{QStringLiteral(
                            "Пароль длиной 6 не пройдёт политику паролей домена: она требует не "
                            "меньше 7 знаков. Увеличьте длину пароля.")});
    EXPECT_EQ(state.log(), QStringList{Sep});
    EXPECT_FALSE(QFile::exists(passwordFile.path()));
    EXPECT_FALSE(exists(QStringLiteral("CN=Короткий Пароль,") + testOu));

    // The update that sets generated passwords is held to the same length;
    // one that sets none is not.
    host.options.setPasswordOnUpdate = true;
    EXPECT_EQ(runUsers(JobMode::UpdateExisting), UserRunEnd::PreCheckFailed);
    host.options.setPasswordOnUpdate = false;
    EXPECT_EQ(runUsers(JobMode::UpdateExisting), UserRunEnd::Completed);

    // At 7 the same row passes and is created.
    host.options.passwordLength = 7;
    EXPECT_EQ(run(), UserRunEnd::Completed);
    EXPECT_EQ(state.log().value(1), QStringLiteral("USER: %1 (создан)").arg(name));
}

TEST(PasswordPolicy, DefaultLengthAndRefusals) {
    // No policy or a zero minimum gives 6, a minimum of 7 gives 7, and a minimum of 20 is capped
    // at 15.
    EXPECT_EQ(DefaultPasswordLength(std::nullopt), 6);
    EXPECT_EQ(DefaultPasswordLength(PasswordPolicy{0, false}), 6);
    EXPECT_EQ(DefaultPasswordLength(PasswordPolicy{7, true}), 7);
    EXPECT_EQ(DefaultPasswordLength(PasswordPolicy{20, true}), 15);
    // A refusal is empty when the length meets the minimum. At a minimum of 20, even the capped 15
    // is refused, and the text asks for a password set by hand.
    EXPECT_TRUE(GeneratedPasswordRefusal(PasswordPolicy{7, true}, 7).isEmpty());
    EXPECT_FALSE(GeneratedPasswordRefusal(PasswordPolicy{7, true}, 6).isEmpty());
    EXPECT_TRUE(GeneratedPasswordRefusal(PasswordPolicy{20, true}, 15)
                    .contains(QStringLiteral("Задайте пароль сами")));
}

// An account with a fixed password is stored in one call; one whose password
// is generated, step by step. Rows that fail part-way end the same either way.
TEST_F(UserJobTest, AccountsStoredAtOnceEndLikeThoseStoredStepByStep) {
    QStringList firstAccounts;
    // Each call makes its own child OU and its own accounts, so the two runs share nothing but the
    // sandbox.
    const auto runIn = [&](const QString& ou, bool generate) {
        DirectoryObject parent = directory->bindByMoniker(pathOf(testOu));
        DirectoryObject child =
            parent.create(QStringLiteral("organizationalUnit"), QStringLiteral("OU=") + ou);
        child.setInfo();
        const QString first = account("a");
        firstAccounts << first;
        // Five rows: a first account, the same account name again, a new name with the same CN
        // 'Равный Первый', a 70-character surname and a plain last row. Only the first and last
        // are created.
        loadSheet(Headers, {{first, QStringLiteral("Равный"), QStringLiteral("Первый")},
                            {first, QStringLiteral("Равный"), QStringLiteral("Второй")},
                            {account("c"), QStringLiteral("Равный"), QStringLiteral("Первый")},
                            {account("d"), QString(70, QLatin1Char('x')), QStringLiteral("Я")},
                            {account("e"), QStringLiteral("Последний"), QStringLiteral("Ряд")}});
        host.options.startOu = QStringLiteral("OU=%1,%2").arg(ou, testOu);
        host.options.generatePasswords = generate;
        host.options.passwordLength = 10;
        host.options.defaultPassword = QStringLiteral("Fixed-Pass-2026");
        run();
        QStringList statuses; // the account names differ from run to run
        for (const QString& line : state.log()) {
            statuses << line.section(QLatin1Char(' '), 2);
        }
        // Masks OU names and the 'учетная запись <name>' holder so that only the statuses of the
        // two runs are compared.
        return statuses.replaceInStrings(
            QRegularExpression(QStringLiteral("(OU=\\w+|учетная запись [\\w-]+)")),
            QStringLiteral("*"));
    };
    const QStringList atOnce = runIn(QStringLiteral("AtOnce"), false);
    const QStringList stepByStep = runIn(QStringLiteral("Steps"), true);
    EXPECT_EQ(atOnce, stepByStep);
    EXPECT_EQ(atOnce.count(QStringLiteral("(создан)")), 2)
        << atOnce.join(QLatin1Char('\n')).toStdString();
    for (const QString& ou : {QStringLiteral("AtOnce"), QStringLiteral("Steps")}) {
        for (const QString& name :
             {QStringLiteral("Равный Первый"), QStringLiteral("Последний Ряд")}) {
            const QString dn = QStringLiteral("CN=%1,OU=%2,%3").arg(name, ou, testOu);
            EXPECT_EQ(valueOf(dn, "userAccountControl"), "512") << dn.toStdString();
            // A pwdLastSet other than 0 shows that a password was stored in both paths.
            EXPECT_NE(valueOf(dn, "pwdLastSet"), "0") << dn.toStdString();
        }
    }
    // The fixed password signs in for the account of the run that used it.
    EXPECT_EQ(signInError(firstAccounts[0] + QLatin1Char('@') + sandbox->domain,
                          QStringLiteral("Fixed-Pass-2026")),
              QString());
}

// Rows side by side on several connections end as rows one after another:
// the same log in the same order, the same accounts, the same counts.
TEST_F(UserJobTest, RowsSideBySideEndAsRowsOneAfterAnother) {
    const QStringList headers = {QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"),
                                 QStringLiteral("Имя"), QStringLiteral("Должность"),
                                 QStringLiteral("Distinguished Name")};
    // Each call makes its own OU and runs the same rows with the given number of lanes. It returns
    // the statuses, counts and resulting titles so the two calls can be compared.
    const auto runIn = [&](const QString& ou, int laneCount) {
        directory->bindByMoniker(pathOf(testOu))
            .create(QStringLiteral("organizationalUnit"), QStringLiteral("OU=") + ou)
            .setInfo();
        const QString place = QStringLiteral("OU=%1,%2").arg(ou, testOu);
        const QString twice = account("twice");
        std::vector<QStringList> rows;
        for (int i = 0; i < 10; ++i) {
            rows.push_back({account("lane"), QStringLiteral("Ряд"), QString::number(i)});
        }
        // The inserts place a repeated account name at 2 and 4, a new name at 5 whose CN repeats
        // 'Ряд 0', and an over-long surname at 7. That makes 14 rows, of which 11 are created.
        rows.insert(rows.begin() + 2, {twice, QStringLiteral("Дважды"), QStringLiteral("А")});
        rows.insert(rows.begin() + 4, {twice, QStringLiteral("Дважды"), QStringLiteral("Б")});
        rows.insert(rows.begin() + 5,
                    {account("same"), QStringLiteral("Ряд"), QStringLiteral("0")});
        rows.insert(rows.begin() + 7, {account("long"), QString(70, QLatin1Char('x')), QString()});
        host.options.startOu = place;
        host.options.defaultPassword = QStringLiteral("Lanes-Pass-2026");
        lanes = laneCount;
        loadSheet(headers, rows);
        run();
        QStringList outcome;
        for (const QString& line : state.log()) {
            outcome << line.section(QLatin1Char(' '), 2); // the account names differ
        }
        // The done and skipped counters are appended so the comparison covers them too.
        outcome << QString::number(state.usersDone) << QString::number(state.usersSkipped);
        // The update of what was made, with a row whose object is not there
        // and one that is not a user.
        std::vector<QStringList> updates;
        for (int i = 0; i < 10; ++i) {
            updates.push_back({QString(), QString(), QString(), QStringLiteral("Новая %1").arg(i),
                               QStringLiteral("CN=Ряд %1,%2").arg(i).arg(place)});
        }
        // Ten rows set title by DN. The one inserted at 3 names a missing object, and the one at 6
        // names the OU itself, which is not a user.
        updates.insert(updates.begin() + 3, {QString(), QString(), QString(), QStringLiteral("x"),
                                             QStringLiteral("CN=Нет такого,") + place});
        updates.insert(updates.begin() + 6,
                       {QString(), QString(), QString(), QStringLiteral("x"), place});
        loadSheet(headers, updates);
        // Only title is ticked, so the update writes nothing else.
        host.options.tickedBoxes = {QStringLiteral("CBTitle")};
        runUsers(JobMode::UpdateExisting);
        for (const QString& line : state.log()) {
            outcome << line.section(QLatin1Char(' '), 2);
        }
        for (int i = 0; i < 10; ++i) {
            // Each title must be 'Новая i' in both runs, whatever order the lanes ran in.
            outcome << QString::fromUtf8(
                valueOf(QStringLiteral("CN=Ряд %1,%2").arg(i).arg(place), "title"));
        }
        return outcome;
    };
    const QStringList oneByOne = runIn(QStringLiteral("Serial"), 1);
    const QStringList sideBySide = runIn(QStringLiteral("Parallel"), 4);
    // The update's failing rows name their object, whose OU differs.
    // The namesake's holder is an account of each run's own.
    const QRegularExpression holder(QStringLiteral("учетная запись [\\w-]+"));
    // OU names and holders differ between runs. Masking them lets the two outcome lists compare
    // line by line.
    EXPECT_EQ(QStringList(oneByOne)
                  .replaceInStrings(QStringLiteral("Serial"), QStringLiteral("*"))
                  .replaceInStrings(holder, QStringLiteral("*")),
              QStringList(sideBySide)
                  .replaceInStrings(QStringLiteral("Parallel"), QStringLiteral("*"))
                  .replaceInStrings(holder, QStringLiteral("*")));
    EXPECT_EQ(oneByOne.count(QStringLiteral("(создан)")), 11)
        << oneByOne.join(QLatin1Char('\n')).toStdString();
}

TEST_F(UserJobTest, StopEndsTheRunAfterTheRowsInFlightAndSaysHowManyAreLeft) {
    constexpr int Rows = 16;
    std::vector<QStringList> rows;
    QStringList names;
    for (int i = 0; i < Rows; ++i) {
        names << account("inflight");
        rows.push_back({names.last(), QStringLiteral("Полёт"), QString::number(i)});
    }
    loadSheet(Headers, rows);
    // A stop is raised at the first logged row, but rows already running on other lanes still
    // finish.
    host.logSink = [this](const QString& line) {
        if (line.startsWith(QStringLiteral("USER: "))) {
            state.stopRequested = true;
        }
    };
    run();
    const QStringList users = state.log().filter(QStringLiteral("USER: "));
    for (qsizetype i = 0; i < users.size(); ++i) {
        // The logged rows are the first ones in sheet order, so results are emitted in order even
        // when rows run side by side.
        EXPECT_EQ(users[i], QStringLiteral("USER: %1 (создан)").arg(names[i])) << "in row order";
    }
    // Each of the 16 rows is either done or counted as left; none is skipped, since every row is
    // valid.
    EXPECT_EQ(state.usersDone + state.rowsLeft, Rows) << "every row accounted for";
    EXPECT_GT(state.rowsLeft, 0);
    const QString stopped =
        QStringLiteral("Обработка остановлена, не обработано строк: %1").arg(state.rowsLeft.load());
    EXPECT_EQ(state.log().last(), stopped);
    EXPECT_EQ(messages, QStringList{summary(state.usersDone, 0) + QLatin1Char('\r') + stopped});
    // The last row is never started, because the stop comes long before it.
    EXPECT_FALSE(exists(QStringLiteral("CN=Полёт %1,%2").arg(Rows - 1).arg(testOu)));
}
