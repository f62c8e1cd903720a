/*
 * Builds a small company in the sandbox directory and exports its users and all the domain's
 * groups to workbooks through the CLI. It then deletes the company, restores it from those
 * workbooks in restore-other mode, and expects a dump of every attribute and membership to equal
 * the one taken before. SetUp creates the OUs, seven groups and four users through helpers that
 * write straight to the directory. dump() reads back the attributes the sheets carry, and
 * deleteCompany() removes everything, children first. The test also checks that each workbook,
 * read by the project's reader, equals the rows the export functions produce in process.
 */
#include "directory/relative_name.h"
#include "export/directory_export.h"
#include "sheet/column_tables.h"
#include "sheet/sheet_model.h"
#include "sheet/workbook_reader.h"
#include "tests/support/cli_process.h"
#include "tests/support/sandbox_domain.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

// A small company built straight in the directory: nested OUs, users with
// every attribute of the user columns, names with a comma and a plus, groups
// of every type, one group in CN=Users, users in several groups.
class ExportRoundTripTest : public DirectoryTest {
protected:
    void SetUp() override {
        DirectoryTest::SetUp();
        // When the base setup failed fatally, nothing is built, since the directory and test OU
        // may be unusable.
        if (HasFatalFailure()) {
            return;
        }
        // Six trailing characters of a unique name, added to group and account names so they don't
        // clash across runs, above all for the group in CN=Users, which lies outside the test OU.
        stamp = uniqueName(QString()).right(6);
        moscow = ou(testOu, QStringLiteral("Москва"));
        sales = ou(moscow, QStringLiteral("Отдел продаж, Восток"));
        it = ou(testOu, QStringLiteral("IT"));
        // One group of each of the six type texts, alternating between IT (even index) and the
        // sales OU (odd). Group 0 gets no description, so an empty description goes through export
        // too.
        const QStringList types = {"Universal Distribution Group", "Global Security Group",
                                   "Local Security Group",         "Universal Security Group",
                                   "Global Distribution Group",    "Local Distribution Group"};
        for (qsizetype i = 0; i < types.size(); ++i) {
            groups << group(i % 2 == 0 ? it : sales,
                            QStringLiteral("Группа %1 %2").arg(i).arg(stamp), types[i],
                            i == 0 ? QString() : QStringLiteral("Описание %1").arg(i));
        }
        // A seventh group outside the test OU, in CN=Users, so the group export must cover the
        // whole domain.
        usersGroup = group(QStringLiteral("CN=Users,") + sandbox->baseDn,
                           QStringLiteral("Old Users %1").arg(stamp),
                           QStringLiteral("Global Security Group"), QStringLiteral("в CN=Users"));
        removeAfterTest(usersGroup); // the restore makes it again
        // Ivanov carries every user-column attribute, including multi-line and leading-zero
        // values.
        const QString ivanov = user(sales, QStringLiteral("Иванов Иван"), everyAttribute());
        // Names with a comma and a plus, which need escaping in their DNs.
        const QString smith =
            user(moscow, QStringLiteral("Smith, John"),
                 {{"sn", "Smith"}, {"givenName", "John"}, {"displayName", "Smith, John"}});
        const QString plus = user(it, QStringLiteral("A+B Тест"),
                                  {{"displayName", "A+B Тест"}, {"telephoneNumber", "007"}});
        // A user with no displayName.
        const QString nameless =
            user(it, QStringLiteral("Без отображаемого имени"), {{"sn", "Безымянный"}});
        // Ivanov ends up in four of the six groups and the CN=Users group, and every group has at
        // least one member.
        addMembers(groups[0], {ivanov, smith, plus});
        addMembers(groups[1], {ivanov, nameless});
        addMembers(groups[2], {smith});
        addMembers(groups[3], {plus, ivanov});
        addMembers(groups[4], {plus});
        addMembers(groups[5], {ivanov});
        addMembers(usersGroup, {ivanov, smith});
    }

    // Creates an OU under parent and returns the DN the created object reports, which later
    // objects use as their parent.
    QString ou(const QString& parent, const QString& name) {
        DirectoryObject created =
            directory->bindByMoniker(pathOf(parent))
                .create(QStringLiteral("organizationalUnit"), QStringLiteral("OU=") + name);
        created.setInfo();
        return created.distinguishedName();
    }

    QString group(const QString& parent, const QString& name, const QString& type,
                  const QString& description) {
        DirectoryObject created =
            directory->bindByMoniker(pathOf(parent))
                .create(QStringLiteral("group"), QStringLiteral("CN=") + name);
        created.put(QStringLiteral("sAMAccountName"), name);
        // The type text is turned into its groupType number; the text must be one GroupTypeValue
        // recognizes.
        created.put(QStringLiteral("groupType"), *GroupTypeValue(type));
        if (!description.isEmpty()) {
            created.put(QStringLiteral("description"), description);
        }
        created.setInfo();
        return created.distinguishedName();
    }

    QString user(const QString& parent, const QString& name,
                 const std::map<QString, QString>& attributes) {
        DirectoryObject created = directory->bindByMoniker(pathOf(parent))
                                      .create(QStringLiteral("user"), QStringLiteral("CN=") + name);
        // Account names are "rt", the stamp and a running counter, so each user in a run is
        // distinct; the first user gets counter 1.
        created.put(QStringLiteral("sAMAccountName"),
                    QStringLiteral("rt%1%2").arg(stamp).arg(++usersMade));
        for (const auto& [attribute, value] : attributes) {
            created.put(attribute, value);
        }
        created.setInfo();
        return created.distinguishedName();
    }

    void addMembers(const QString& groupDn, const QStringList& members) {
        DirectoryObject bound = directory->bindByMoniker(pathOf(groupDn));
        for (const QString& member : members) {
            bound.addMember(pathOf(member));
        }
    }

    // Gives each user-column attribute its header plus " Иванова", then overrides the ones that
    // need a particular shape. These are a display name matching the CN, CRLF and LF line breaks,
    // a postal code with a leading zero, and a phone number with punctuation.
    static std::map<QString, QString> everyAttribute() {
        std::map<QString, QString> values;
        for (const UserColumn& column : UserAttributeColumns()) {
            values[column.attribute] = column.header + QStringLiteral(" Иванова");
        }
        values[QStringLiteral("displayName")] = QStringLiteral("Иванов Иван");
        values[QStringLiteral("streetAddress")] = QStringLiteral("ул. Ленина\r\nд. 1");
        values[QStringLiteral("info")] = QStringLiteral("первая строка\nвторая строка");
        values[QStringLiteral("postalCode")] = QStringLiteral("01234");
        values[QStringLiteral("telephoneNumber")] = QStringLiteral("+7 (495) 000-00-01");
        return values;
    }

    // What must come back: every user's and group's attributes of the sheets,
    // and every membership, by DN.
    std::map<QString, QStringList> dump() {
        // member is read as well, so memberships are compared from the groups' side.
        QList<QByteArray> attributes = {"sAMAccountName", "groupType", "description", "member"};
        for (const UserColumn& column : UserAttributeColumns()) {
            attributes << column.attribute.toUtf8();
        }
        // Every user and group under the test OU, plus the CN=Users group, which the subtree
        // search doesn't reach.
        std::vector<LdapEntry> entries = directory->searchSubtree(
            pathOf(testOu), "(|(objectClass=user)(objectClass=group))", attributes);
        entries.push_back(read(usersGroup, attributes));
        std::map<QString, QStringList> objects;
        for (const LdapEntry& entry : entries) {
            QStringList values;
            // Each value becomes "attribute: value" with the name lowercased, and the list is
            // sorted, so the order the server returns attributes and values in doesn't matter.
            for (const auto& [attribute, list] : entry.attributes) {
                for (const QByteArray& value : list) {
                    values << QString::fromUtf8(attribute.toLower() + ": " + value);
                }
            }
            values.sort();
            // Keyed by DN, so an object restored in another place or under another name shows up
            // as a difference.
            objects[entry.dn] = values;
        }
        return objects;
    }

    void deleteCompany() {
        // A separate Kerberos connection to the sandbox URI, independent of the fixture's
        // directory service.
        LdapConnection connection(sandbox->uri, sandbox->kerberosSettings());
        std::vector<LdapEntry> entries =
            connection.searchSubtree(testOu, "(objectClass=*)", {"1.1"}, 1000);
        // Longer DNs first: a child's DN is its parent's with an RDN in front, so every child is
        // removed before its parent.
        std::sort(entries.begin(), entries.end(),
                  [](const LdapEntry& a, const LdapEntry& b) { return a.dn.size() > b.dn.size(); });
        for (const LdapEntry& entry : entries) {
            connection.remove(entry.dn);
        }
        // The CN=Users group lies outside the test OU and is removed separately.
        connection.remove(usersGroup);
    }

    CliResult cli(QStringList arguments) {
        // Every CLI run here names both the domain and the sandbox's server URI.
        arguments << QStringLiteral("--domain") << sandbox->domain << QStringLiteral("--server")
                  << sandbox->uri;
        return RunProcess(QStringLiteral(KESTRANE_CLI), arguments);
    }

    QString stamp;
    QString moscow, sales, it, usersGroup;
    QStringList groups;
    int usersMade = 0;
    QTemporaryDir folder;
};

// The sheet as the project's own reader gives it back, row by row.
std::vector<QStringList> readBack(const QString& path) {
    // Every row, the header row included, as ReadWorkbook gives it.
    const SheetModel sheet(ReadWorkbook(path));
    std::vector<QStringList> rows;
    for (int row = 0; row < sheet.rowCount(); ++row) {
        rows.push_back(sheet.rowCells(row));
    }
    return rows;
}

std::vector<QStringList> rowsOf(const ExportedSheet& sheet) {
    // The header row first, then each row's cells, in the same shape readBack returns.
    std::vector<QStringList> rows = {sheet.headers};
    for (const ExportedRow& row : sheet.rows) {
        rows.push_back(row.cells);
    }
    return rows;
}

} // namespace

TEST_F(ExportRoundTripTest, ACompanyExportedAndRestoredComesBackAttributeByAttribute) {
    const auto before = dump();
    ASSERT_EQ(before.size(), 11u); // 4 users, 7 groups
    const QString users = folder.filePath(QStringLiteral("users.xlsx"));
    const QString groupsFile = folder.filePath(QStringLiteral("groups.xlsx"));
    const CliResult exportedUsers = cli({QStringLiteral("export"), QStringLiteral("users"), users,
                                         QStringLiteral("--base"), testOu});
    ASSERT_EQ(exportedUsers.exitCode, 0) << exportedUsers.err.toStdString();
    // Five output lines, the last giving the count of four users and the file name.
    EXPECT_EQ(exportedUsers.out.size(), 5);
    EXPECT_EQ(exportedUsers.out.last(),
              QStringLiteral("Выгружено пользователей: 4, файл «%1»").arg(users));
    // The group in CN=Users lies outside the company's OU: all the domain's groups go out.
    const CliResult exportedGroups =
        cli({QStringLiteral("export"), QStringLiteral("groups"), groupsFile});
    ASSERT_EQ(exportedGroups.exitCode, 0) << exportedGroups.err.toStdString();
    // Each group is reported as "GROUP: " and its DN; the domain's built-in and admin groups are
    // expected to stay out.
    EXPECT_TRUE(exportedGroups.out.contains(QStringLiteral("GROUP: ") + usersGroup));
    EXPECT_FALSE(exportedGroups.out.join('\n').contains(QStringLiteral("CN=Builtin")));
    EXPECT_FALSE(exportedGroups.out.join('\n').contains(QStringLiteral("CN=Domain Admins")));

    // Read back to exactly what was exported.
    EXPECT_EQ(readBack(users),
              rowsOf(ExportUsers(*directory, testOu, MembershipForm::RestoreOther)));
    // The in-process exports must give the same rows the CLI wrote: users under the test OU in
    // restore-other form, and groups from the whole domain.
    EXPECT_EQ(readBack(groupsFile), rowsOf(ExportGroups(*directory, sandbox->baseDn)));

    // From here the company exists only in the two workbooks.
    deleteCompany();
    const CliResult restoredGroups =
        cli({QStringLiteral("groups"), groupsFile, QStringLiteral("--mode"),
             QStringLiteral("restore-other")});
    // Each of the seven groups must be reported as created, by its first RDN value.
    for (const QString& group : groups + QStringList{usersGroup}) {
        EXPECT_TRUE(restoredGroups.out.contains(
            QStringLiteral("GROUP: %1 (создана)").arg(FirstRdnValue(group))))
            << group.toStdString() << "\n"
            << restoredGroups.out.join('\n').toStdString();
    }
    // The users run takes the password for every user from this file, which ends in a newline.
    QFile password(folder.filePath(QStringLiteral("password")));
    ASSERT_TRUE(password.open(QIODevice::WriteOnly));
    password.write("Restore-Pass-2026\n");
    password.close();
    // Users are restored after the groups, with memberships taken from the groups workbook.
    const CliResult restoredUsers = cli(
        {QStringLiteral("users"), users, QStringLiteral("--mode"), QStringLiteral("restore-other"),
         QStringLiteral("--add-to-groups"), QStringLiteral("--groups-workbook"), groupsFile,
         QStringLiteral("--password-file"), password.fileName()});
    EXPECT_EQ(restoredUsers.exitCode, 0)
        << restoredUsers.out.join('\n').toStdString() << restoredUsers.err.toStdString();
    // The dump must match the one taken before: same DNs, same attribute values, same members.
    EXPECT_EQ(dump(), before);
}
