/*
 * Unit tests of export row building and workbook writing that need no directory, with LdapEntry
 * values built in memory. They check that membership cells split back into the same names in both
 * restore modes, and that group type texts and values map back and forth. They also check that a
 * user row follows the export headers and that rows sort parents before children. Last, a written
 * workbook must read back unchanged, and a failed write must leave the folder as it was.
 */
#include "export/export_rows.h"
#include "export/export_workbook.h"
#include "sheet/column_tables.h"
#include "sheet/sheet_model.h"
#include "sheet/workbook_reader.h"
#include "tests/support/qt_printing.h"
#include "users/group_membership.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

LdapEntry entry(const QString& dn, std::map<QByteArray, QList<QByteArray>> attributes) {
    return {dn, std::move(attributes)};
}

} // namespace

TEST(MembershipCell, EachRestoreModeSplitsBackTheNamesWritten) {
    // One name, a single character, names with a comma and a plus, and names of 200 characters.
    const QList<QStringList> lists = {
        {QStringLiteral("Sales")},
        {QStringLiteral("X")},
        {QStringLiteral("Продажи, Восток"), QStringLiteral("A+B"), QStringLiteral("Дирекция")},
        {QString(200, QLatin1Char('g')), QString(200, QLatin1Char('h')), QStringLiteral("z")},
    };
    for (const QStringList& names : lists) {
        // The same-domain cell, parsed in the same-domain job mode, must give the names back
        // exactly.
        const QStringList same = CollectGroupNames(
            MembershipCell(names, MembershipForm::RestoreSame), JobMode::RestoreSameDomain);
        EXPECT_EQ(same, names);
        // The other-domain cell, parsed in the other-domain job mode.
        QStringList other = CollectGroupNames(MembershipCell(names, MembershipForm::RestoreOther),
                                              JobMode::RestoreOtherDomain);
        // The other-domain split always ends in an empty entry, which is skipped.
        ASSERT_EQ(other.takeLast(), QString());
        EXPECT_EQ(other, names);
    }
    // No names give an empty cell, not a lone separator.
    EXPECT_EQ(MembershipCell({}, MembershipForm::RestoreOther), QString());
}

TEST(GroupTypeText, EveryScopeReadsBackAsItsValue) {
    for (const qint32 value :
         {8, 2, 4, static_cast<qint32>(0x80000002u), static_cast<qint32>(0x80000004u),
          static_cast<qint32>(0x80000008u)}) {
        // The check holds only if GroupTypeValue gives back a value equal to the original for each
        // of the six values.
        EXPECT_EQ(GroupTypeValue(GroupTypeText(value)), value) << value;
    }
    // A domain-local group created by the system keeps its scope's text.
    EXPECT_EQ(GroupTypeText(static_cast<qint32>(0x80000005u)),
              QStringLiteral("Local Security Group"));
}

TEST(UserExportRow, CellsFollowTheHeadersAndMembershipsAreNamesSorted) {
    // A user whose CN holds an escaped comma, in two groups, one of whose DNs escapes its comma as
    // \2C.
    const LdapEntry user = entry(
        QStringLiteral("CN=Smith\\, John,OU=Sales,DC=corp,DC=local"),
        {{"sAMAccountName", {"jsmith"}},
         {"cn", {"Smith, John"}},
         {"sn", {"Smith"}},
         {"postalCode", {"01234"}},
         {"memberOf",
          {"CN=Zeta,OU=Groups,DC=corp,DC=local", "CN=alpha\\2C beta,CN=Users,DC=corp,DC=local"}}});
    const ExportedRow row = UserExportRow(user, MembershipForm::RestoreSame);
    const QStringList headers = UserExportHeaders();
    ASSERT_EQ(row.cells.size(), headers.size());
    ASSERT_EQ(headers.first(), UserHeader::Account);
    // Cells are looked up by header, so only the account column's position is fixed.
    const auto cell = [&](const QString& header) { return row.cells[headers.indexOf(header)]; };
    EXPECT_EQ(cell(UserHeader::Account), QStringLiteral("jsmith"));
    EXPECT_EQ(cell(UserHeader::CanonicalName), QStringLiteral("Smith, John"));
    // Group names come from each DN's first RDN, unescaped, and "alpha, beta" sorts before "Zeta"
    // although "a" follows "Z" in character codes. The names are joined so the cell reads "alpha,
    // beta,,Zeta".
    EXPECT_EQ(cell(UserHeader::GroupMembership), QStringLiteral("alpha, beta,,Zeta"));
    EXPECT_EQ(cell(UserHeader::DistinguishedName), user.dn);
    EXPECT_EQ(cell(QStringLiteral("Почтовый индекс")), QStringLiteral("01234"));
    // An attribute the entry lacks gives an empty cell.
    EXPECT_EQ(cell(UserHeader::GivenName), QString());
}

TEST(SortForRestore, ParentsBeforeChildrenThenByName) {
    // c and Z lie directly in OU=Top; a lies under OU=Deep, and b under an OU whose name holds an
    // escaped comma.
    std::vector<ExportedRow> rows = {
        {QStringLiteral("CN=b,OU=x\\,y,OU=Top,DC=d"), {}},
        {QStringLiteral("CN=Z,OU=Top,DC=d"), {}},
        {QStringLiteral("CN=a,OU=Deep,OU=Top,DC=d"), {}},
        {QStringLiteral("CN=c,OU=Top,DC=d"), {}},
    };
    SortForRestore(rows);
    QStringList order;
    for (const ExportedRow& row : rows) {
        order << row.dn;
    }
    // The two entries directly in OU=Top come first, c before Z regardless of case, then a and b.
    // The escaped comma in "x\,y" doesn't count as another level.
    EXPECT_EQ(order,
              QStringList({QStringLiteral("CN=c,OU=Top,DC=d"), QStringLiteral("CN=Z,OU=Top,DC=d"),
                           QStringLiteral("CN=a,OU=Deep,OU=Top,DC=d"),
                           QStringLiteral("CN=b,OU=x\\,y,OU=Top,DC=d")}));
}

TEST(WriteExportWorkbook, ReadsBackToTheSameTexts) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("out.xlsx"));
    // Five headers. Row a holds a CRLF, an empty cell, a leading zero and literal text shaped like
    // the xlsx character escape. Row b holds only two cells, one with a tab.
    const ExportedSheet sheet{
        UserExportHeaders().mid(0, 5),
        {{QStringLiteral("CN=a"),
          {QStringLiteral("a"), QStringLiteral("ул. Ленина\r\nд. 1"), QString(),
           QStringLiteral("00123"), QStringLiteral("_x000D_ literal")}},
         {QStringLiteral("CN=b"), {QStringLiteral("b"), QStringLiteral("Тест\tтаб")}}}};
    WriteExportWorkbook(path, sheet, QStringLiteral("Пользователи"));
    const SheetModel written(ReadWorkbook(path));
    // The header row plus two data rows.
    ASSERT_EQ(written.rowCount(), 3);
    EXPECT_EQ(written.headerRow(), sheet.headers);
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < sheet.headers.size(); ++column) {
            // value() gives an empty string past the end of a short row, so row b's missing cells
            // must read back empty.
            EXPECT_EQ(written.cell(column, row + 1), sheet.rows[row].cells.value(column))
                << row << ":" << column;
        }
    }
}

TEST(WriteExportWorkbook, AFailedWriteLeavesTheOldFile) {
    QTemporaryDir folder;
    // The target folder doesn't exist, so the write fails.
    const QString path = folder.filePath(QStringLiteral("missing/out.xlsx"));
    EXPECT_THROW(WriteExportWorkbook(path, {UserExportHeaders(), {}}, QStringLiteral("x")),
                 ExportWriteError);
    const QString existing = folder.filePath(QStringLiteral("kept.xlsx"));
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old");
    file.close();
    // A single cell of 40000 characters, more than a workbook cell may hold, so the write fails.
    ExportedSheet tooLong{{QStringLiteral("Учетная запись")},
                          {{QStringLiteral("CN=a"), {QString(40000, QLatin1Char('x'))}}}};
    EXPECT_THROW(WriteExportWorkbook(existing, tooLong, QStringLiteral("x")), ExportWriteError);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The failed write leaves the old contents in place.
    EXPECT_EQ(file.readAll(), QByteArray("old"));
    // No temporary or hidden file is left beside the kept file.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({"kept.xlsx"}));
}
