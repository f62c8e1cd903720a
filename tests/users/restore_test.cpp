/*
 * Runs user restores end to end against the sandbox domain in both the same-domain and the
 * other-domain modes, with user and group sheets loaded as rows under fixed headers. A restore
 * rebuilds the OU chain from the row's DN, under the start OU if one is set, and names the account
 * after its display name. When addToGroups is on, it adds the account to the groups that the
 * membership cell names, looked up in the group sheet that a group restore loaded first. Each test
 * compares the log lines, the summary messages and what the directory then holds.
 */
#include "tests/support/job_test.h"
#include "users/user_job_texts.h"

#include <gtest/gtest.h>

namespace {

const QStringList UserHeaders = {QStringLiteral("Учетная запись"),
                                 QStringLiteral("Отображаемое имя"), QStringLiteral("E-mail адрес"),
                                 QStringLiteral("Членство в группах"),
                                 QStringLiteral("Distinguished Name")};
const QStringList GroupHeaders = {QStringLiteral("Название"), QStringLiteral("Тип группы"),
                                  QStringLiteral("Описание"), QStringLiteral("Distinguished Name")};

class RestoreTest : public JobTest {
protected:
    QString ouSummary(int created, int skipped, int ous) const {
        // The user summary with the count of OUs made appended after a CR.
        return userSummary(created, skipped) + QStringLiteral("\rOU создано: %1").arg(ous);
    }
    static QString existingOu(const QString& name) {
        return QStringLiteral("OU: %1 (Объект уже существует)").arg(name);
    }
};

} // namespace

TEST_F(RestoreTest, SameDomainRecreatesTheOuPathAndNamesTheAccountAfterItsDisplayName) {
    const QString top = testOuName();
    const QString ivanov = account("ivanov");
    const QString dn =
        QStringLiteral("CN=%1,OU=Продажи,OU=%2,%3").arg(ivanov, top, sandbox->baseDn);
    loadUsers(UserHeaders, {{ivanov, QStringLiteral("Иванов Иван"),
                             QStringLiteral("ivanov@corp.example"), QString(), dn}});
    runUsers(JobMode::RestoreSameDomain);
    EXPECT_EQ(state.log(),
              QStringList({Sep, QStringLiteral("OU: %1 (Объект уже существует)").arg(top),
                           QStringLiteral("OU: Продажи (создана)"),
                           QStringLiteral("USER: %1 (создан)").arg(ivanov), Sep}));
    // One account made, none skipped, one OU made.
    EXPECT_EQ(messages, QStringList{ouSummary(1, 0, 1)});
    // The account's CN is the display name, not the CN in the row.
    const QString restored = QStringLiteral("CN=Иванов Иван,OU=Продажи,") + testOu;
    // 512 has bit 2 clear, so the restored account is enabled.
    EXPECT_EQ(valueOf(restored, "userAccountControl"), "512");
    EXPECT_EQ(valueOf(restored, "mail"), "ivanov@corp.example");
}

TEST_F(RestoreTest, StartOuRebuildsTheStructureUnderIt) {
    const QString petrov = account("petrov");
    loadUsers(UserHeaders, {{petrov, QStringLiteral("Петров Пётр"), QString(), QString(),
                             QStringLiteral("CN=x,OU=Sales,OU=HQ,") + sandbox->baseDn}});
    host.options.startOu = testOu;
    runUsers(JobMode::RestoreSameDomain);
    EXPECT_EQ(state.log(), QStringList({Sep, QStringLiteral("OU: HQ (создана)"),
                                        QStringLiteral("OU: Sales (создана)"),
                                        QStringLiteral("USER: %1 (создан)").arg(petrov), Sep}));
    EXPECT_TRUE(exists(QStringLiteral("CN=Петров Пётр,OU=Sales,OU=HQ,") + testOu));
    EXPECT_EQ(state.ouCreated, 2);
}

TEST_F(RestoreTest, ExistingAccountReceivesTheRowsMembershipsInReverseOrder) {
    const QString top = testOuName();
    const QString tag =
        uniqueName(QStringLiteral("g")).mid(2, 8); // group names are unique in the domain
    const QString groupsOu = QStringLiteral("OU=Groups,OU=%1,%2").arg(top, sandbox->baseDn);
    loadGroups(GroupHeaders,
               {{QStringLiteral("Продажи-") + tag, QStringLiteral("Global Security Group"),
                 QString(), QStringLiteral("CN=Продажи-%1,%2").arg(tag, groupsOu)},
                {QStringLiteral("Рассылка-") + tag, QStringLiteral("Universal Distribution Group"),
                 QString(), QStringLiteral("CN=Рассылка-%1,%2").arg(tag, groupsOu)}});
    // The groups must exist before a user restore can add members to them.
    runGroups(JobMode::RestoreSameDomain);
    ASSERT_EQ(state.groupsCreated, 2) << state.log().join(QLatin1Char('\n')).toStdString();

    const QString sidorov = account("sidorov");
    const QString dn = QStringLiteral("CN=Сидоров,OU=Staff,OU=%1,%2").arg(top, sandbox->baseDn);
    // Two groups from the sheet and one it lacks, joined with ",," as the same-domain mode splits
    // them.
    const QString cell = QStringLiteral("Продажи-%1,,Рассылка-%1,,Нет такой").arg(tag);
    loadUsers(UserHeaders, {{sidorov, QStringLiteral("Сидоров"), QString(), cell, dn}});
    runUsers(JobMode::RestoreSameDomain); // option unticked: no memberships
    EXPECT_EQ(state.log().filter(QStringLiteral("GROUP: ")), QStringList());

    host.options.addToGroups = true;
    // This run finds the account that the previous run made.
    runUsers(JobMode::RestoreSameDomain);
    // Memberships run from the last name in the cell to the first; the missing group fails on its
    // own line and the others still go ahead.
    EXPECT_EQ(
        state.log(),
        QStringList(
            {Sep, existingOu(top), existingOu(QStringLiteral("Staff")),
             QStringLiteral("USER: %1 (Объект уже существует)").arg(sidorov),
             QStringLiteral(
                 "GROUP: Нет такой (Группа «Нет такой» отсутствует в загруженном листе групп)"),
             QStringLiteral("GROUP: Рассылка-%1 (добавлен в группу)").arg(tag),
             QStringLiteral("GROUP: Продажи-%1 (добавлен в группу)").arg(tag), Sep}));
    // An account that already exists counts as skipped even when memberships are added to it.
    EXPECT_EQ(messages, QStringList{ouSummary(0, 1, 0)});
    EXPECT_EQ(membersOf(QStringLiteral("CN=Продажи-%1,%2").arg(tag, groupsOu)), QStringList{dn});
}

TEST_F(RestoreTest, OtherDomainAdaptsEveryNameAndWritesAttributesUnchanged) {
    const QString top = testOuName();
    const QString tag = uniqueName(QStringLiteral("g")).mid(2, 8);
    const QString old = QStringLiteral("DC=old,DC=example,DC=com");
    loadGroups(GroupHeaders,
               {{QStringLiteral("Бухгалтерия-") + tag, QStringLiteral("Local Security Group"),
                 QStringLiteral("Учёт"),
                 QStringLiteral("CN=Бухгалтерия-%1,OU=Groups,OU=%2,%3").arg(tag, top, old)}});
    // The group goes to OU=Groups under the OU named after testOu in this domain, and that is the
    // one OU made.
    runGroups(JobMode::RestoreOtherDomain);
    EXPECT_EQ(messages, QStringList{QStringLiteral(
                            "Готово!\r\rOU создано: 1\rГрупп создано: 1\rГрупп пропущено: 0")});

    const QString kuznetsov = account("kuznetsov");
    // The trailing ",, " leaves room for an entry after the group, yet the log below holds one
    // GROUP line for the cell.
    loadUsers(UserHeaders,
              {{kuznetsov, QStringLiteral("Кузнецов Кузьма"), QStringLiteral("k@old.example.com"),
                QStringLiteral("Бухгалтерия-%1,, ").arg(tag),
                QStringLiteral("CN=kuznetsov,OU=Учёт,OU=%1,%2").arg(top, old)}});
    host.options.addToGroups = true;
    runUsers(JobMode::RestoreOtherDomain);
    EXPECT_EQ(
        state.log(),
        QStringList({Sep, existingOu(top), QStringLiteral("OU: Учёт (создана)"),
                     QStringLiteral("USER: %1 (создан)").arg(kuznetsov),
                     QStringLiteral("GROUP: Бухгалтерия-%1 (добавлен в группу)").arg(tag), Sep}));
    const QString restored = QStringLiteral("CN=Кузнецов Кузьма,OU=Учёт,") + testOu;
    // Attributes such as mail are written as the row has them, with the old domain kept.
    EXPECT_EQ(valueOf(restored, "mail"), "k@old.example.com");
    // The membership uses the group's adapted DN.
    EXPECT_EQ(membersOf(QStringLiteral("CN=Бухгалтерия-%1,OU=Groups,%2").arg(tag, testOu)),
              QStringList{restored});
}

// The commonest export layout: accounts and groups in CN=Users. They go back
// to the container they came from even with a start OU, and memberships find
// the groups wherever the group restore put them.
TEST_F(RestoreTest, ObjectsOutsideAnyOuGoBackToTheirContainerWithTheirMemberships) {
    // Both modes run the same steps; the exported DNs carry this domain in one mode and an old
    // domain in the other.
    for (const JobMode mode : {JobMode::RestoreSameDomain, JobMode::RestoreOtherDomain}) {
        SCOPED_TRACE(static_cast<int>(mode));
        const QString exported = mode == JobMode::RestoreSameDomain
                                     ? sandbox->baseDn
                                     : QStringLiteral("DC=old,DC=example,DC=com");
        const QString tag = uniqueName(QStringLiteral("g")).mid(2, 8);
        const QString inUsers = QStringLiteral("Users Grp ") + tag;
        const QString gone = QStringLiteral("Gone Grp ") + tag; // its container is not here
        // These objects sit outside testOu, so they are registered for removal after the test.
        removeAfterTest(QStringLiteral("CN=%1,CN=Users,%2").arg(inUsers, sandbox->baseDn));
        removeAfterTest(
            QStringLiteral("CN=Smith\\, John %1,CN=Users,%2").arg(tag, sandbox->baseDn));
        loadGroups(GroupHeaders, {{inUsers, QStringLiteral("Global Security Group"), QString(),
                                   QStringLiteral("CN=%1,CN=Users,%2").arg(inUsers, exported)},
                                  {gone, QStringLiteral("Global Security Group"), QString(),
                                   QStringLiteral("CN=%1,CN=Gone,%2").arg(gone, exported)}});
        // Only the group whose container is missing, CN=Gone, lands in the start OU.
        host.options.startOu = testOu;
        runGroups(mode);
        ASSERT_EQ(state.groupsCreated, 2) << state.log().join(QLatin1Char('\n')).toStdString();
        const QString usersGroup =
            QStringLiteral("CN=%1,CN=Users,%2").arg(inUsers, sandbox->baseDn);
        const QString goneGroup = QStringLiteral("CN=%1,%2").arg(gone, testOu);
        ASSERT_TRUE(exists(usersGroup));
        ASSERT_TRUE(exists(goneGroup));

        const QString smith = account("smith");
        // The comma in the display name comes back escaped in the CN, as restored shows below.
        const QString displayName = QStringLiteral("Smith, John ") + tag;
        // Other-domain splitting skips a space after ",,", so its cell is written with one.
        const QString separator =
            mode == JobMode::RestoreSameDomain ? QStringLiteral(",,") : QStringLiteral(",, ");
        loadUsers(UserHeaders,
                  {{smith, displayName, QString(), inUsers + separator + gone + separator,
                    QStringLiteral("CN=Smith\\, John %1,CN=Users,%2").arg(tag, exported)}});
        runUsers(mode); // memberships off: the account alone
        const QString restored =
            QStringLiteral("CN=Smith\\, John %1,CN=Users,%2").arg(tag, sandbox->baseDn);
        // log[1] is the line after the opening Sep.
        EXPECT_EQ(state.log()[1], QStringLiteral("USER: %1 (создан)").arg(smith));
        ASSERT_TRUE(exists(restored));

        host.options.addToGroups = true; // the account is there: its memberships still come
        runUsers(mode);
        // Again the last name in the cell goes first.
        EXPECT_EQ(state.log(),
                  QStringList({Sep, QStringLiteral("USER: %1 (Объект уже существует)").arg(smith),
                               QStringLiteral("GROUP: %1 (добавлен в группу)").arg(gone),
                               QStringLiteral("GROUP: %1 (добавлен в группу)").arg(inUsers), Sep}));
        EXPECT_EQ(membersOf(usersGroup), QStringList{restored});
        EXPECT_EQ(membersOf(goneGroup), QStringList{restored});
        // Reset so that the next mode's first user run again adds no memberships.
        host.options.addToGroups = false;
    }
}

TEST_F(RestoreTest, NameWithoutAnOuWhoseContainerIsMissingGoesToTheStartOuOrFailsItsRow) {
    const QString first = account("noou");
    // The name holds no OU, and the domain has no CN=Gone container.
    const QString dn = QStringLiteral("CN=x,CN=Gone,") + sandbox->baseDn;
    loadUsers(UserHeaders,
              {{first, QStringLiteral("Без Подразделения"), QString(), QString(), dn}});
    runUsers(JobMode::RestoreSameDomain);
    // With no start OU there is nowhere to put the account, so the row fails with a message that
    // quotes the name.
    EXPECT_EQ(state.log()[1],
              QStringLiteral("USER: %1 (В имени «%2» нет подразделения (OU), его контейнера нет "
                             "в домене, а начальное подразделение не выбрано)")
                  .arg(first, dn));
    // With the start OU set, the account is made there under its display name.
    host.options.startOu = testOu;
    runUsers(JobMode::RestoreSameDomain);
    EXPECT_EQ(state.log()[1], QStringLiteral("USER: %1 (создан)").arg(first));
    EXPECT_TRUE(exists(QStringLiteral("CN=Без Подразделения,") + testOu));
}

// A start OU that is a plain container, or an OU name holding DN syntax,
// would make a junk OU at the domain root; the row fails saying why.
TEST_F(RestoreTest, ChainEntryThatIsNoOuNameFailsItsRowAndCreatesNothing) {
    const QString top = testOuName();
    const QString corp = account("corp");
    const QString equals = account("eq");
    loadUsers(UserHeaders, {{corp, QStringLiteral("Corp"), QString(), QString(),
                             QStringLiteral("CN=x,OU=%1,%2").arg(corp, sandbox->baseDn)},
                            {equals, QStringLiteral("Eq"), QString(), QString(),
                             QStringLiteral("CN=x,OU=a=b,OU=%1,%2").arg(top, sandbox->baseDn)}});
    // A plain container given as start OU is glued into the chain as text, so the first row's OU
    // name becomes "corp,CN=Users" with a bare comma and equals sign.
    host.options.startOu = QStringLiteral("CN=Users,") + sandbox->baseDn;
    runUsers(JobMode::RestoreSameDomain);
    const QString junk = corp + QStringLiteral(",CN=Users");
    const QString why = QStringLiteral("не имя подразделения: «,» и «=» в нём не экранированы "
                                       "(начальное подразделение должно быть OU)");
    const QStringList log = state.log();
    ASSERT_GE(log.size(), 3);
    // The OU entry fails first; then the row's user line repeats the reason with a note that the
    // start OU must be an OU.
    EXPECT_EQ(log[1],
              QStringLiteral("OU: %1 (не имя подразделения: «,» и «=» не экранированы)").arg(junk));
    EXPECT_EQ(log[2], QStringLiteral("USER: %1 («%2» — %3)").arg(corp, junk, why));
    // No OU with the escaped junk name was made at the domain root.
    EXPECT_FALSE(exists(QStringLiteral("OU=%1\\,CN\\=Users,%2").arg(corp, sandbox->baseDn)));

    // The second row, whose OU name a=b holds a bare equals sign, fails as well.
    EXPECT_EQ(state.usersSkipped, 2);

    // Without a start OU, the a=b row still fails, after the line for the existing top OU.
    host.options.startOu.clear();
    loadUsers(UserHeaders, {{equals, QStringLiteral("Eq"), QString(), QString(),
                             QStringLiteral("CN=x,OU=a=b,OU=%1,%2").arg(top, sandbox->baseDn)}});
    runUsers(JobMode::RestoreSameDomain);
    EXPECT_EQ(
        state.log(),
        QStringList({Sep, existingOu(top),
                     QStringLiteral("OU: a=b (не имя подразделения: «,» и «=» не экранированы)"),
                     QStringLiteral("USER: %1 («a=b» — %2)").arg(equals, why), Sep}));
}

TEST_F(RestoreTest, SheetWithoutDistinguishedNameShowsTheUnexpectedMessageForEachRow) {
    loadUsers({QStringLiteral("Учетная запись"), QStringLiteral("Отображаемое имя")},
              {{account("a"), QStringLiteral("A")}, {account("b"), QStringLiteral("B")}});
    // With no DN column, each row gets the unexpected-error message and no log line of its own.
    runUsers(JobMode::RestoreOtherDomain);
    // Only separator lines are logged, with no row lines between them.
    EXPECT_EQ(state.log(), QStringList({Sep, Sep, Sep}));
    // One message per row, then a summary with every count at zero.
    EXPECT_EQ(messages,
              QStringList({UserJobText::Unexpected, UserJobText::Unexpected, ouSummary(0, 0, 0)}));
}
