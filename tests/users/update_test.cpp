/*
 * Exercises the update mode of the user job against the sandbox directory. Each test first builds
 * a disabled account through the creation mode. It then loads a sheet and runs
 * JobMode::UpdateExisting, and checks the log lines, the summary message and the stored
 * attributes. The fixture's host.options, state, messages and directory are shared by every run in
 * a test, so options set before a runUsers call govern that run and later ones until they are
 * changed.
 */
#include "directory/directory_service.h"
#include "tests/support/job_test.h"
#include "users/run_check.h"

#include <gtest/gtest.h>

namespace {

// Fixture helpers that give each test a known disabled account and the exact summary text that the
// update mode ends with.
class UpdateTest : public JobTest {
protected:
    // An enabled account made by the creation mode, then disabled.
    QString createDisabledAccount(const QString& name) {
        // The account goes under testOu so that the DN built below matches where the creation mode
        // puts it.
        host.options.startOu = testOu;
        // The headers choose which attributes the creation fills. Surname is 'Обновляемый' and the
        // given name is the account name, so for name "upd-1" the CN is "Обновляемый upd-1", which
        // matches the DN built below.
        loadUsers({QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"),
                   QStringLiteral("Имя"), QStringLiteral("Телефон"), QStringLiteral("Должность"),
                   QStringLiteral("Мобильный телефон")},
                  {{name, QStringLiteral("Обновляемый"), name, QStringLiteral("1234567"),
                    QStringLiteral("Инженер"), QStringLiteral("+7 900 000-00-00")}});
        runUsers(JobMode::CreateAccounts);
        const QString dn = QStringLiteral("CN=Обновляемый %1,%2").arg(name, testOu);
        // The disabled flag is set directly and committed with setInfo, which turns
        // userAccountControl from 512 into 514. The tests check that value before and after an
        // update.
        DirectoryObject user = directory->bindByMoniker(pathOf(dn), ObjectInterface::User);
        user.setAccountDisabled(true);
        user.setInfo();
        return dn;
    }

    // Must match the job's message character for character. With updated=1 and skipped=1 the text
    // ends "обновлено: 1\rПользователей пропущено: 1".
    static QString summary(int updated, int skipped) {
        return QStringLiteral("Готово!\r\rПользователей обновлено: %1\rПользователей пропущено: %2")
            .arg(updated)
            .arg(skipped);
    }
};

} // namespace

// One row updates a real account, and one names a DN with no object behind it. The second row must
// be logged and counted as skipped without holding back the first.
TEST_F(UpdateTest, PutsClearsLeavesUntickedAndSetsThePassword) {
    const QString name = account("upd");
    const QString dn = createDisabledAccount(name);
    // 514 is 512 plus the disabled bit 2. Setting a password on update must bring the account back
    // to 512.
    ASSERT_EQ(valueOf(dn, "userAccountControl"), "514");
    const QString missing = QStringLiteral("CN=Никого,") + testOu;
    loadUsers({QStringLiteral("Учетная запись"), QStringLiteral("Distinguished Name"),
               QStringLiteral("Телефон"), QStringLiteral("Должность"),
               QStringLiteral("Мобильный телефон")},
              {{name, dn, QString(), QStringLiteral(" Старший инженер "), QStringLiteral("999")},
               {QStringLiteral("nobody"), missing, QString(), QString(), QString()}});
    // With the mobile box unticked, the '999' cell must not reach the account, so mobile keeps the
    // value written at creation.
    host.options.tickedBoxes.remove(QStringLiteral("CBMobilePhone"));
    host.options.setPasswordOnUpdate = true;
    host.options.defaultPassword = QStringLiteral("Nov0e#Parol");

    runUsers(JobMode::UpdateExisting);
    const QStringList log = state.log();
    // Five lines: a separator, the updated row, a separator, the missing row and a closing
    // separator.
    ASSERT_EQ(log.size(), 5);
    EXPECT_EQ(log[1], QStringLiteral("USER: %1 (обновлено)").arg(name));
    EXPECT_TRUE(log[3].startsWith(
        QStringLiteral("USER: nobody (Объект каталога не получен: LDAP://") + missing))
        << log[3].toStdString();
    EXPECT_EQ(messages, QStringList{summary(1, 1)});

    EXPECT_EQ(valueOf(dn, "telephoneNumber"), QByteArray()); // cleared
    EXPECT_EQ(QString::fromUtf8(valueOf(dn, "title")),
              QStringLiteral(" Старший инженер "));       // blanks kept
    EXPECT_EQ(valueOf(dn, "mobile"), "+7 900 000-00-00"); // unticked: untouched
    EXPECT_EQ(valueOf(dn, "userAccountControl"), "512");
    // Signing in with the new default password proves that the password itself was stored, not
    // only the flag cleared.
    EXPECT_EQ(
        signInError(name + QStringLiteral("@") + sandbox->domain, QStringLiteral("Nov0e#Parol")),
        QString());
}

// With no boxes ticked, the empty title cell must not clear title. The account stays disabled
// because no password is set, yet the row still counts as updated.
TEST_F(UpdateTest, NothingTickedStillCommitsAndCountsEachRow) {
    const QString name = account("plain");
    const QString dn = createDisabledAccount(name);
    loadUsers({QStringLiteral("Distinguished Name"), QStringLiteral("Должность")},
              {{dn, QString()}});
    host.options.tickedBoxes.clear();
    runUsers(JobMode::UpdateExisting);
    // The sheet has no account column, so the log names the row by its DN.
    EXPECT_EQ(state.log(), QStringList({Sep, QStringLiteral("USER: %1 (обновлено)").arg(dn), Sep}));
    EXPECT_EQ(messages, QStringList{summary(1, 0)});
    EXPECT_EQ(QString::fromUtf8(valueOf(dn, "title")), QStringLiteral("Инженер"));
    EXPECT_EQ(valueOf(dn, "userAccountControl"), "514");
}

TEST_F(UpdateTest, RowsThatChangeNothingReadAsUpdatedAndLetterCaseIsAChange) {
    const QString name = account("same");
    const QString dn = createDisabledAccount(name);
    // Reloads a one-row sheet that differs between calls only in the title cell. The pager cell is
    // empty and the account has no pager.
    const auto sheet = [&](const QString& title) {
        loadUsers({QStringLiteral("Учетная запись"), QStringLiteral("Distinguished Name"),
                   QStringLiteral("Фамилия"), QStringLiteral("Должность"),
                   QStringLiteral("Мобильный телефон"), QStringLiteral("Пейджер")},
                  {{name, dn, QStringLiteral("Обновляемый"), title,
                    QStringLiteral("+7 900 000-00-00"), QString()}});
    };
    sheet(QStringLiteral("Инженер"));
    // uSNChanged moves on every stored change, so an equal value after the run proves that nothing
    // was written.
    const QByteArray before = valueOf(dn, "uSNChanged");
    // The same values (and an empty cell over an absent attribute): the
    // controller is not asked to store anything, and the row reads as ever.
    runUsers(JobMode::UpdateExisting);
    EXPECT_EQ(state.log(),
              QStringList({Sep, QStringLiteral("USER: %1 (обновлено)").arg(name), Sep}));
    EXPECT_EQ(valueOf(dn, "uSNChanged"), before);
    // A change of letter case is a change.
    sheet(QStringLiteral("инженер"));
    runUsers(JobMode::UpdateExisting);
    EXPECT_EQ(QString::fromUtf8(valueOf(dn, "title")), QStringLiteral("инженер"));
    EXPECT_NE(valueOf(dn, "uSNChanged"), before);
    // Mobile is ticked and its cell equals the stored value, so it stays as it was.
    EXPECT_EQ(valueOf(dn, "mobile"), "+7 900 000-00-00");
}

// With no DN column, each row is looked up by account name under host.options.startOu.
TEST_F(UpdateTest, ASheetWithoutDistinguishedNamesFindsEachAccountByItsName) {
    const QString name = account("byname");
    const QString dn = createDisabledAccount(name);
    const QStringList headers = {QStringLiteral("Учетная запись"), QStringLiteral("Должность")};
    const std::vector<QStringList> rows = {{name, QStringLiteral("Бухгалтер")},
                                           {QStringLiteral("nobody-here"), QStringLiteral("Нет")}};
    loadUsers(headers, rows);
    // The check finds them as the run will.
    host.options.mode = static_cast<int>(JobMode::UpdateExisting);
    // The pre-run check is given the update mode so that it resolves rows the same way. Only the
    // 'nobody-here' row can be a problem, because the first account exists.
    const RunCheckResult check = CheckUserRun(host, state, *directory);
    EXPECT_EQ(check.problems.size(), 1u);
    runUsers(JobMode::UpdateExisting);
    const QStringList log = state.log();
    ASSERT_EQ(log.size(), 5) << log.join('\n').toStdString();
    EXPECT_EQ(log[1], QStringLiteral("USER: %1 (обновлено)").arg(name));
    EXPECT_EQ(log[3], QStringLiteral("USER: nobody-here (учетная запись «nobody-here» не найдена в "
                                     "подразделении %1)")
                          .arg(testOu));
    EXPECT_EQ(QString::fromUtf8(valueOf(dn, "title")), QStringLiteral("Бухгалтер"));

    // Under another start OU the account is not there.
    host.options.startOu = QStringLiteral("CN=Users,") + sandbox->baseDn;
    loadUsers(headers, {{name, QStringLiteral("Аудитор")}});
    runUsers(JobMode::UpdateExisting);
    EXPECT_TRUE(
        state.log().value(1).contains(QStringLiteral("не найдена в подразделении CN=Users")))
        << state.log().join('\n').toStdString();
    EXPECT_EQ(QString::fromUtf8(valueOf(dn, "title")), QStringLiteral("Бухгалтер"));
}
