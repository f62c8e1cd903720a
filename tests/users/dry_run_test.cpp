/*
 * Tests the dry-run checks for user and group sheets against a live directory. Each test first
 * builds real objects with a normal run, then loads a new sheet and calls the check. It compares
 * the problem lines, plan lines and change count with fixed text. The fixture's dump snapshots
 * everything under the test OU, so a test can assert the check wrote nothing. The update test then
 * runs for real to show the plan names the same attributes the run writes.
 */
#include "directory/directory_service.h"
#include "groups/group_check.h"
#include "tests/support/job_test.h"
#include "users/run_check.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

class DryRunTest : public JobTest {
protected:
    // The mode must be set and the run state restarted before each check; the group test repeats
    // these two steps by hand because this helper only calls the user check.
    RunCheckResult checkUsers(JobMode mode) {
        host.options.mode = static_cast<int>(mode);
        state.startRun(true);
        return CheckUserRun(host, state, *directory);
    }

    // Every object under the test's OU with every attribute it has.
    std::map<QString, QStringList> dump() {
        // Keyed by DN in a sorted map, so comparing two dumps with == matches objects by DN
        // regardless of the order the search returned them.
        std::map<QString, QStringList> objects;
        for (const LdapEntry& entry :
             directory->searchSubtree(pathOf(testOu), "(objectClass=*)", {"*"})) {
            QStringList values;
            for (const auto& [attribute, list] : entry.attributes) {
                for (const QByteArray& value : list) {
                    // Each value becomes one "attribute: value" line, so a multi-valued attribute
                    // gives several lines.
                    values << QString::fromUtf8(attribute + ": " + value);
                }
            }
            objects[entry.dn] = values;
        }
        return objects;
    }

    // The problems as "row: reason" lines.
    static QStringList problemsOf(const RunCheckResult& check) {
        QStringList lines;
        for (const PlannedProblem& problem : check.problems) {
            // Rows are numbered from 1 over the sheet's data rows, matching the "Строка N" prefix
            // of plan lines.
            lines << QStringLiteral("%1: %2").arg(problem.row).arg(problem.reason);
        }
        return lines;
    }
};

} // namespace

TEST_F(DryRunTest, EachKindOfProblemIsFoundAndNothingChanges) {
    const QString clean = account("ok");
    const QString taken = account("tk");
    host.options.startOu = testOu;
    host.options.defaultPassword = QStringLiteral("Kestr#2026!x");
    loadUsers({QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"), QStringLiteral("Имя"),
               QStringLiteral("Телефон")},
              {{taken, QStringLiteral("Занятый"), QStringLiteral("Заранее"), QString()}});
    // This real run creates the account named by taken, so row 6 of the next sheet collides with
    // an existing domain account.
    runUsers(JobMode::CreateAccounts);
    ASSERT_EQ(state.usersDone, 1);
    // An account whose sign-in name is another account name of the sheet.
    const QString principalOnly = account("upn");
    // The holder has its own account name, but its sign-in name is built from principalOnly; row 9
    // therefore clashes only on the UPN and not on the account name.
    DirectoryObject holder =
        directory->bindByMoniker(pathOf(testOu))
            .create(QStringLiteral("user"), QStringLiteral("CN=Держатель UPN"));
    holder.put(QStringLiteral("sAMAccountName"), account("hold"));
    holder.put(QStringLiteral("userPrincipalName"),
               principalOnly + QStringLiteral("@") + sandbox->domain);
    holder.setInfo();
    // Snapshot taken after all setup, so the final comparison only catches writes made by the
    // check itself.
    const auto before = dump();

    loadUsers(
        {QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"), QStringLiteral("Имя"),
         QStringLiteral("Телефон")},
        {{clean, QStringLiteral("Чистый"), QStringLiteral("Ряд"), QStringLiteral("123")},
         {QString(), QStringLiteral("Пустой"), QStringLiteral("Ряд"), QString()},
         {QStringLiteral("abcdefghijklmnopqrstu"), QStringLiteral("Длинный"), QStringLiteral("Ряд"),
          QString()},
         {QStringLiteral("a[b"), QStringLiteral("Скобка"), QStringLiteral("Ряд"), QString()},
         {clean.toUpper(), QStringLiteral("Повтор"), QStringLiteral("Ряд"), QString()},
         {taken, QStringLiteral("Занятый"), QStringLiteral("Снова"), QString()},
         {account("tel"), QStringLiteral("Телефон"), QStringLiteral("Ряд"),
          QString(65, QLatin1Char('7'))},
         {QStringLiteral("kestr"), QStringLiteral("Пароль"), QStringLiteral("Ряд"), QString()},
         {principalOnly, QStringLiteral("Вход"), QStringLiteral("Занят"), QString()}});
    // Row 5 is row 1's name in upper case and is reported as taken, so names are compared without
    // regard to case and against rows planned earlier in the same sheet. Row 8 yields two
    // problems, one from the password policy and one for the password not being set.
    const RunCheckResult check = checkUsers(JobMode::CreateAccounts);
    EXPECT_EQ(
        problemsOf(check),
        QStringList({
            QStringLiteral("2: Пустое имя учетной записи"),
            QStringLiteral("3: Имя учетной записи «abcdefghijklmnopqrstu» длиннее 20 знаков"),
            QStringLiteral("4: В имени учетной записи «a[b» недопустимый знак «[»"),
            QStringLiteral("5: Имя учетной записи «%1» уже занято в домене").arg(clean.toUpper()),
            QStringLiteral("6: Имя учетной записи «%1» уже занято в домене").arg(taken),
            QStringLiteral("7: Значение telephoneNumber длиннее, чем допускает схема: 65 "
                           "знаков из 64"),
            QStringLiteral("8: пароль содержит имя учетной записи «kestr», чего не "
                           "допускает политика паролей домена"),
            QStringLiteral("8: пароль не был задан, т.к. не соответствует требованиям "
                           "сложности"),
            QStringLiteral("9: Имя входа (UPN) «%1@%2» уже занято в домене")
                .arg(principalOnly, sandbox->domain),
        }))
        << check.problemLines().join('\n').toStdString();
    // The clean row is added whole; the refused password's account would be
    // added without it, as the run adds it.
    ASSERT_GE(check.plan.size(), 2);
    EXPECT_EQ(check.plan[0], QStringLiteral("Строка 1: USER: создать CN=Чистый Ряд,") + testOu);
    EXPECT_TRUE(check.plan.contains(QStringLiteral("    unicodePwd: пароль задаётся")));
    // The default password must not leak into the plan text; only the placeholder line for
    // unicodePwd is shown.
    EXPECT_FALSE(check.plan.join('\n').contains(QStringLiteral("Kestr#2026!x")));
    EXPECT_TRUE(
        check.plan.contains(QStringLiteral("Строка 8: USER: создать CN=Пароль Ряд,") + testOu));
    EXPECT_EQ(check.changes, 3); // a second UPN is the controller's to take

    EXPECT_EQ(dump(), before);
    // A dry run must not write the file that records assigned passwords.
    EXPECT_FALSE(QFile::exists(passwordFile.path()));
}

TEST_F(DryRunTest, UpdatePlanListsExactlyTheAttributesTheRunChanges) {
    const QString name = account("upd");
    host.options.startOu = testOu;
    host.options.defaultPassword = QStringLiteral("Nach@lo-2026");
    loadUsers({QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"), QStringLiteral("Имя"),
               QStringLiteral("Телефон"), QStringLiteral("Должность")},
              {{name, QStringLiteral("План"), QStringLiteral("Обновления"), QStringLiteral("111"),
                QStringLiteral("Инженер")}});
    // Creates the account with phone 111 and title Инженер, the old values the plan lines below
    // refer to.
    runUsers(JobMode::CreateAccounts);
    const QString dn = QStringLiteral("CN=План Обновления,") + testOu;
    const QString missing = QStringLiteral("CN=Нет Такого,") + testOu;
    // The Distinguished Name column picks the object to update. Blank phone and pager cells mean
    // "clear", but the pager is already empty, so only the phone shows up as a change.
    loadUsers({QStringLiteral("Учетная запись"), QStringLiteral("Distinguished Name"),
               QStringLiteral("Фамилия"), QStringLiteral("Телефон"), QStringLiteral("Должность"),
               QStringLiteral("Пейджер")},
              {{name, dn, QStringLiteral("План"), QString(), QStringLiteral("Старший инженер"),
                QString()},
               {QStringLiteral("nobody"), missing, QStringLiteral("Нет"), QString(), QString(),
                QString()}});
    const auto before = dump();
    // Row 2 names a DN that does not exist, so the check cannot bind to it and reports a problem
    // instead of a plan line.
    const RunCheckResult check = checkUsers(JobMode::UpdateExisting);
    // In the order the run writes them; the unchanged surname is not listed.
    EXPECT_EQ(check.plan, QStringList({QStringLiteral("Строка 1: изменить ") + dn,
                                       QStringLiteral("    title: «Инженер» → «Старший инженер»"),
                                       QStringLiteral("    telephoneNumber: «111» → очищается")}));
    ASSERT_EQ(check.problems.size(), 1u);
    EXPECT_EQ(check.problems[0].row, 2);
    EXPECT_TRUE(check.problems[0].reason.startsWith(QStringLiteral("Объект каталога не получен")))
        << check.problems[0].reason.toStdString();
    EXPECT_EQ(dump(), before);

    // The real run afterwards confirms the plan: the phone is read back empty and the title holds
    // the new value.
    runUsers(JobMode::UpdateExisting);
    EXPECT_EQ(valueOf(dn, "telephoneNumber"), QByteArray());
    EXPECT_EQ(QString::fromUtf8(valueOf(dn, "title")), QStringLiteral("Старший инженер"));
}

TEST_F(DryRunTest, GroupCheckNamesTakenNamesAndUnknownTypes) {
    // Both names take eight characters from position 2 of a unique name, so repeated test runs do
    // not collide with groups left from earlier runs.
    const QString existing = QStringLiteral("Есть-") + uniqueName(QStringLiteral("g")).mid(2, 8);
    const QString fresh = QStringLiteral("Нов-") + uniqueName(QStringLiteral("g")).mid(2, 8);
    host.options.startOu = testOu;
    const QStringList headers = {QStringLiteral("Название"), QStringLiteral("Тип группы"),
                                 QStringLiteral("Описание"), QStringLiteral("Distinguished Name")};
    loadGroups(headers,
               {{existing, QStringLiteral("Global Security Group"), QString(), QString()}});
    // Creates the group named by existing, so row 2 of the next sheet is reported as already
    // present.
    runGroups(JobMode::CreateAccounts);
    loadGroups(
        headers,
        {{fresh, QStringLiteral("Universal Security Group"), QStringLiteral("Новая"), QString()},
         {existing, QStringLiteral("Global Security Group"), QString(), QString()},
         {QStringLiteral("Странная"), QStringLiteral("global"), QString(), QString()}});
    host.options.mode = static_cast<int>(JobMode::CreateAccounts);
    state.startRun(true);
    // Row 3's type "global" is not one of the full type names used in the other rows and is
    // rejected as unknown.
    const RunCheckResult check = CheckGroupRun(host, state, *directory);
    ASSERT_EQ(check.problems.size(), 2u) << check.problemLines().join('\n').toStdString();
    EXPECT_EQ(check.problems[0].row, 2);
    EXPECT_EQ(check.problems[1].row, 3);
    EXPECT_TRUE(check.problems[1].reason.startsWith(QStringLiteral("Неизвестный тип группы")));
    // Only the fresh group reaches the plan, and it is written with a lowercase cn= prefix.
    EXPECT_EQ(check.plan.value(0),
              QStringLiteral("Строка 1: GROUP: создать cn=%1,%2").arg(fresh, testOu));
    // The check must not create the planned group.
    EXPECT_FALSE(exists(QStringLiteral("CN=%1,%2").arg(fresh, testOu)));
}

TEST_F(DryRunTest, NamesakesAreCaughtBeforeTheRunWithTheNameThatHoldsTheirCn) {
    const QString holder = account("old");
    host.options.startOu = testOu;
    host.options.defaultPassword = DefaultPassword;
    const QStringList headers = {QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"),
                                 QStringLiteral("Имя")};
    loadUsers(headers, {{holder, QStringLiteral("Старов"), QStringLiteral("Олег")}});
    // Creates the account holding CN "Старов Олег", the name row 3 of the next sheet would need.
    runUsers(JobMode::CreateAccounts);
    const QString first = account("one");
    // Rows 1 and 2 share a full name. Row 1 claims the CN first, so row 2 is the one reported,
    // with row 1's account named as the holder. Row 3 is reported against the account created
    // above.
    loadUsers(headers, {{first, QStringLiteral("Петров"), QStringLiteral("Пётр")},
                        {account("two"), QStringLiteral("Петров"), QStringLiteral("Пётр")},
                        {account("new"), QStringLiteral("Старов"), QStringLiteral("Олег")}});
    const RunCheckResult check = checkUsers(JobMode::CreateAccounts);
    const QString hint = QStringLiteral("%1: Объект уже существует: имя «CN=%2,%3» уже носит "
                                        "учетная запись %4; тёзок различает колонка "
                                        "\"Каноническое имя\" (или отчество в имени)");
    EXPECT_EQ(problemsOf(check),
              QStringList({hint.arg(2).arg(QStringLiteral("Петров Пётр"), testOu, first),
                           hint.arg(3).arg(QStringLiteral("Старов Олег"), testOu, holder)}));
    // Only row 1 counts as a change; both namesake rows are left out of the plan.
    EXPECT_EQ(check.changes, 1);
}
