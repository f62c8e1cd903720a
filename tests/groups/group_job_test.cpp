/*
 * Runs the group job against a directory sandbox through JobTest. Each test loads a sheet with
 * loadGroups, sets host options, calls runGroups with a mode, then checks three things: the lines
 * in state.log(), the closing messages, and the attributes stored on the created objects. In these
 * runs a Sep opens the log and another follows each row's lines. So when a row writes one line,
 * the rows' lines sit at odd indexes.
 */
#include "tests/support/job_test.h"
#include "users/user_job_texts.h"

#include <gtest/gtest.h>

namespace {

// The header row, in the order each test row fills its cells: name, type, description, DN. The job
// finds its columns by these exact texts, so a sheet headed otherwise has no name column.
const QStringList Headers = {QStringLiteral("Название"), QStringLiteral("Тип группы"),
                             QStringLiteral("Описание"), QStringLiteral("Distinguished Name")};

class GroupJobTest : public JobTest {
protected:
    // Group names are unique in the whole domain.
    QString groupName(const char* stem) {
        // The stem, a hyphen, and eight characters taken from index 2 of uniqueName's result, e.g.
        // "Тип-" followed by those eight. The stem keeps the log readable, and the suffix keeps
        // four calls with one stem apart.
        return QString::fromUtf8(stem) + QLatin1Char('-') +
               uniqueName(QStringLiteral("g")).mid(2, 8);
    }

    // The final message of a group run, with lines separated by \r; summary(4, 0) gives
    // "Готово!\r\rГрупп создано: 4\rГрупп пропущено: 0". A run that creates OUs puts an OU count
    // first, which this helper does not produce.
    static QString summary(int created, int skipped) {
        return QStringLiteral("Готово!\r\rГрупп создано: %1\rГрупп пропущено: %2")
            .arg(created)
            .arg(skipped);
    }
};

} // namespace

TEST_F(GroupJobTest, CreatesEveryTypeInTheStartOuAndSkipsThemOnASecondRun) {
    // The four type texts, paired by index with the groupType values listed next.
    const QString types[] = {
        QStringLiteral("Universal Distribution Group"), QStringLiteral("Global Security Group"),
        QStringLiteral("Local Security Group"), QStringLiteral("Universal Security Group")};
    // The groupType attribute as decimal text, exactly as read back; these are the same numbers
    // GroupTypeValue gives for these texts.
    const char* values[] = {"8", "-2147483646", "-2147483644", "-2147483640"};
    std::vector<QStringList> rows;
    for (const QString& type : types) {
        // rows.empty() is tested before push_back, so only the first row has no description, and
        // that group is expected to carry no description attribute at all.
        rows.push_back({groupName("Тип"), type,
                        rows.empty() ? QString() : QStringLiteral("Описание"), QString()});
    }
    loadGroups(Headers, rows);
    // Create mode puts each group straight under the start OU; the DN cells are left empty.
    host.options.startOu = testOu;
    runGroups(JobMode::CreateAccounts);
    QStringList expected;
    for (const QStringList& row : rows) {
        // One Sep and one line per created row; a final Sep closes the log.
        expected << Sep << QStringLiteral("GROUP: %1 (создана)").arg(row[0]);
    }
    EXPECT_EQ(state.log(), expected << Sep);
    EXPECT_EQ(messages, QStringList{summary(4, 0)});
    for (int i = 0; i < 4; ++i) {
        // The DN is built from the name and testOu alone, since create mode does not use the
        // sheet's DN column.
        const QString dn = QStringLiteral("CN=%1,%2").arg(rows[i][0], testOu);
        EXPECT_EQ(valueOf(dn, "groupType"), values[i]) << types[i].toStdString();
        EXPECT_EQ(QString::fromUtf8(valueOf(dn, "sAMAccountName")), rows[i][0]);
        EXPECT_EQ(valueOf(dn, "description"), i == 0 ? QByteArray() : QByteArray("Описание"));
    }

    // The same sheet again: every group now exists, so each row is skipped and nothing is created.
    runGroups(JobMode::CreateAccounts);
    // Index 1 is the first row's line, right after the opening Sep.
    EXPECT_EQ(state.log()[1], QStringLiteral("GROUP: %1 (Объект уже существует)").arg(rows[0][0]));
    EXPECT_EQ(messages, QStringList{summary(0, 4)});
}

TEST_F(GroupJobTest, WithoutAStartOuGroupsGoToTheUsersContainer) {
    const QString name = groupName("Users");
    // With no start OU the group lands in CN=Users, outside testOu, so its removal is registered
    // here.
    removeAfterTest(QStringLiteral("CN=%1,CN=Users,%2").arg(name, sandbox->baseDn));
    // The DN cell points into an OU=Ignored path, which create mode must not use.
    loadGroups(Headers, {{name, QStringLiteral("Global Security Group"), QString(),
                          QStringLiteral("CN=x,OU=Ignored,") + sandbox->baseDn}});
    runGroups(JobMode::CreateAccounts);
    EXPECT_EQ(messages, QStringList{summary(1, 0)});
    EXPECT_TRUE(exists(QStringLiteral("CN=%1,CN=Users,%2").arg(name, sandbox->baseDn)));
}

TEST_F(GroupJobTest, RestoreCreatesTheOuPathFirst) {
    const QString name = groupName("Sales Team");
    loadGroups(
        Headers,
        {{name, QStringLiteral("Universal Security Group"), QStringLiteral("Продажи"),
          QStringLiteral("CN=%1,OU=Groups,OU=%2,%3").arg(name, testOuName(), sandbox->baseDn)}});
    // Restore mode takes the parent path from the DN column and walks it from the domain down. The
    // test OU already exists, OU=Groups under it is created, and then the group.
    runGroups(JobMode::RestoreSameDomain);
    EXPECT_EQ(state.log(),
              QStringList({Sep, QStringLiteral("OU: %1 (Объект уже существует)").arg(testOuName()),
                           QStringLiteral("OU: Groups (создана)"),
                           QStringLiteral("GROUP: %1 (создана)").arg(name), Sep}));
    // Once a run has created an OU, an OU count comes before the group counts.
    EXPECT_EQ(messages, QStringList{QStringLiteral(
                            "Готово!\r\rOU создано: 1\rГрупп создано: 1\rГрупп пропущено: 0")});
    EXPECT_TRUE(exists(QStringLiteral("CN=%1,OU=Groups,%2").arg(name, testOu)));
}

TEST_F(GroupJobTest, RowsThatCannotBeCreatedSayWhy) {
    const QString unknownType = groupName("Unknown");
    const QString longDescription = groupName("Long");
    const QString padded = groupName("Padded");
    const QString withNul = groupName("Nul");
    // Four rows, each with its own outcome: a type in the wrong letter case, a 2000-character
    // description, a name wrapped in blanks, and a name holding a NUL.
    loadGroups(Headers,
               {{unknownType, QStringLiteral("global security group"), QString(), QString()},
                {longDescription, QStringLiteral("Global Security Group"),
                 QString(2000, QLatin1Char('x')), QString()},
                {QStringLiteral("  ") + padded + QStringLiteral("\t"),
                 QStringLiteral("Global Security Group"), QString(), QString()},
                {withNul + QChar(u'\0') + QStringLiteral("x"),
                 QStringLiteral("Global Security Group"), QString(), QString()}});
    host.options.startOu = testOu;
    runGroups(JobMode::CreateAccounts);
    const QStringList log = state.log();
    // One opening Sep, then a line and a Sep per row: 1 + 4 × 2 = 9. The rows' lines sit at
    // indexes 1, 3, 5 and 7, in sheet order.
    ASSERT_EQ(log.size(), 9) << log.join(QLatin1Char('\n')).toStdString();
    // Blanks around a name are not part of it; a NUL in it is said as such.
    EXPECT_EQ(log[5], QStringLiteral("GROUP: %1 (создана)").arg(padded));
    EXPECT_TRUE(exists(QStringLiteral("CN=%1,%2").arg(padded, testOu)));
    // The NUL is logged as the two characters backslash and zero, so the line stays one line.
    EXPECT_EQ(log[7], QStringLiteral("GROUP: %1\\0x (в ячейке «Название» перевод строки или "
                                     "символ NUL: имя должно быть одной строкой)")
                          .arg(withNul));
    // The type lookup is exact. The message quotes the cell as written and lists all six accepted
    // texts, including two types the first test never creates.
    EXPECT_EQ(
        log[1],
        QStringLiteral(
            "GROUP: %1 (Неизвестный тип группы «global security group»; допустимы: "
            "«Universal Distribution Group», «Global Security Group», «Local Security Group», "
            "«Universal Security Group», «Global Distribution Group», «Local Distribution "
            "Group»)")
            .arg(unknownType));
    EXPECT_FALSE(exists(QStringLiteral("CN=%1,%2").arg(unknownType, testOu)));
    // The description's own commit fails after the group was stored: the
    // group stays, and the row counts as skipped.
    EXPECT_TRUE(log[3].startsWith(QStringLiteral("GROUP: %1 (").arg(longDescription)))
        << log[3].toStdString();
    EXPECT_NE(log[3], QStringLiteral("GROUP: %1 (создана)").arg(longDescription));
    EXPECT_TRUE(exists(QStringLiteral("CN=%1,%2").arg(longDescription, testOu)));
    // Only the padded row counts as created. The long-description row counts as skipped even
    // though its group exists.
    EXPECT_EQ(messages, QStringList{summary(1, 3)});
}

TEST_F(GroupJobTest, SheetWithoutNamesAndTheUpdateModeEndCleanly) {
    // The first column is headed Имя, not Название, so the job finds no name column.
    loadGroups({QStringLiteral("Имя"), QStringLiteral("Тип группы")},
               {{QStringLiteral("a"), QStringLiteral("Global Security Group")},
                {QStringLiteral("b"), QStringLiteral("Global Security Group")}});
    runGroups(JobMode::CreateAccounts);
    // One Unexpected message per data row, then a summary with nothing created and nothing
    // skipped.
    EXPECT_EQ(messages,
              QStringList({UserJobText::Unexpected, UserJobText::Unexpected, summary(0, 0)}));
    EXPECT_EQ(state.log(), QStringList{Sep});
    EXPECT_TRUE(state.groupJobDone);

    // Update mode on a group sheet produces no messages and a log holding only Sep, yet the job is
    // still marked done.
    runGroups(JobMode::UpdateExisting);
    EXPECT_EQ(messages, QStringList());
    EXPECT_EQ(state.log(), QStringList{Sep});
    EXPECT_TRUE(state.groupJobDone);
}
