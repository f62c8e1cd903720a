/*
 * Checks how restore splits a group membership cell into names and how a name is looked up in the
 * loaded group sheet. A table gives CollectGroupNames one expected list per restore mode for each
 * cell. A small sheet shows that FindGroupDn matches whole cells ignoring case, prefers the later
 * column, skips hidden columns and the header row, adapts the DN in other-domain mode and throws
 * for a name it cannot find.
 */
#include "cli/plain_job_host.h"
#include "tests/support/qt_printing.h"
#include "users/group_membership.h"

#include <gtest/gtest.h>

TEST(CollectGroupNames, EachRestoreSplitsItsOwnWay) {
    struct Case {
        const char* cell;
        QStringList sameDomain;
        QStringList otherDomain;
    };
    // Same-domain mode splits at each ",," and keeps any leading space and a trailing empty name.
    // Other-domain mode drops the space after ",," but turns a last name not closed by ",," into
    // an empty entry, so "A,, B,, C" loses C. A lone "X" gives one empty name while "Sales" comes
    // back whole.
    const Case cases[] = {
        {"Sales", {"Sales"}, {"Sales"}},
        {"A,,B,,C", {"A", "B", "C"}, {"A", "", ""}},
        {"A,,B,,", {"A", "B", ""}, {"A", "", ""}},
        {"A,, B,, C,,", {"A", " B", " C", ""}, {"A", "B", "C", ""}},
        {"A,, B,, C", {"A", " B", " C"}, {"A", "B", ""}},
        {"X", {"X"}, {""}},
        {"", {""}, {""}},
    };
    for (const Case& c : cases) {
        const QString cell = QString::fromUtf8(c.cell);
        EXPECT_EQ(CollectGroupNames(cell, JobMode::RestoreSameDomain), c.sameDomain) << c.cell;
        EXPECT_EQ(CollectGroupNames(cell, JobMode::RestoreOtherDomain), c.otherDomain) << c.cell;
    }
}

TEST(CollectGroupNames, LongCellsKeepEveryName) {
    // An account in many groups makes a cell far longer than 255 characters.
    const QString longName = QString(300, QLatin1Char('g'));
    // A 300-character name between two others stays whole in either mode.
    EXPECT_EQ(CollectGroupNames(QStringLiteral("A,,") + longName + QStringLiteral(",,B"),
                                JobMode::RestoreSameDomain),
              QStringList({QStringLiteral("A"), longName, QStringLiteral("B")}));
    EXPECT_EQ(CollectGroupNames(QStringLiteral("A,, ") + longName + QStringLiteral(",, B,,"),
                                JobMode::RestoreOtherDomain),
              QStringList({QStringLiteral("A"), longName, QStringLiteral("B"), QString()}));
}

TEST(FindGroupDn, WholeCellIgnoringCaseLastMatchInColumnOrder) {
    PlainJobHost host;
    host.groupSheet = SheetModel(
        {{QStringLiteral("Название"), QStringLiteral("Тип группы"), QStringLiteral("Описание"),
          QStringLiteral("Distinguished Name")},
         {QStringLiteral("Sales"), QStringLiteral("Global Security Group"),
          QStringLiteral("Отдел продаж"), QStringLiteral("CN=Sales,OU=Groups,DC=old,DC=com")},
         {QStringLiteral("Audit"), QStringLiteral("Global Security Group"), QStringLiteral("sales"),
          QStringLiteral("CN=Audit,OU=Groups,DC=old,DC=com")},
         {QStringLiteral("Secret"), QString(), QStringLiteral("hidden"),
          QStringLiteral("CN=Secret,DC=old,DC=com")}});
    // Searching "SALES" matches Sales in the name column and Audit in the description column; the
    // later column wins.
    const QString domain = QStringLiteral("DC=kestrane,DC=test");
    // "sales" in the description column comes later in column order than the name.
    EXPECT_EQ(FindGroupDn(host, QStringLiteral("SALES"), JobMode::RestoreSameDomain, domain),
              QStringLiteral("CN=Audit,OU=Groups,DC=old,DC=com"));
    // Other-domain mode keeps the CN and OU parts and puts this domain's DC parts in place of the
    // old ones.
    EXPECT_EQ(FindGroupDn(host, QStringLiteral("Audit"), JobMode::RestoreOtherDomain, domain),
              QStringLiteral("CN=Audit,OU=Groups,DC=kestrane,DC=test"));
    // A row with an empty group type is still searched.
    EXPECT_EQ(FindGroupDn(host, QStringLiteral("hidden"), JobMode::RestoreSameDomain, domain),
              QStringLiteral("CN=Secret,DC=old,DC=com"));
    // With the description column hidden, only the name column is left to match "sales".
    host.groupSheet.setColumnHidden(2, true);
    EXPECT_EQ(FindGroupDn(host, QStringLiteral("sales"), JobMode::RestoreSameDomain, domain),
              QStringLiteral("CN=Sales,OU=Groups,DC=old,DC=com"));
    // Now "hidden" sits only in a hidden column, "Название" only in the header row, and "Sale"
    // matches no whole cell.
    for (const char* absent : {"hidden", "Название", "Sale"}) {
        try {
            FindGroupDn(host, QString::fromUtf8(absent), JobMode::RestoreSameDomain, domain);
            ADD_FAILURE() << absent << " was found";
        } catch (const std::exception& error) {
            EXPECT_TRUE(QString::fromUtf8(error.what())
                            .contains(QStringLiteral("отсутствует в загруженном листе групп")));
        }
    }
}
