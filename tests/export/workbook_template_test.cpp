#include "export/workbook_template.h"
#include "sheet/column_tables.h"
#include "sheet/sheet_model.h"
#include "sheet/workbook_reader.h"
#include "tests/support/qt_printing.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <orcus/zip_archive.hpp>
#include <orcus/zip_archive_stream.hpp>

namespace {

std::string partOf(const QString& workbook, const char* part) {
    orcus::zip_archive_stream_fd stream(QFile::encodeName(workbook).constData());
    orcus::zip_archive archive(&stream);
    archive.load();
    std::vector<unsigned char> bytes;
    EXPECT_TRUE(archive.read_file_entry(part, bytes)) << part;
    return {bytes.begin(), bytes.end()};
}

} // namespace

// A template loads as a sheet of every column and no row, so that filling it
// in is all an administrator does; what each mode needs is on its second sheet.
TEST(WorkbookTemplate, LoadsAsEveryColumnAndNoRowWithTheModesExplained) {
    QTemporaryDir folder;
    const QString users = folder.filePath(QStringLiteral("users.xlsx"));
    const QString groups = folder.filePath(QStringLiteral("groups.xlsx"));
    WriteWorkbookTemplate(users, TemplateKind::Users);
    WriteWorkbookTemplate(groups, TemplateKind::Groups);

    QStringList userHeaders;
    for (const UserColumn& column : UserColumns()) {
        userHeaders << column.header;
    }
    const SheetModel userSheet(ReadWorkbook(users));
    EXPECT_EQ(userSheet.rowCount(), 1);
    EXPECT_EQ(userSheet.headerRow(), userHeaders);
    const SheetModel groupSheet(ReadWorkbook(groups));
    EXPECT_EQ(groupSheet.rowCount(), 1);
    EXPECT_EQ(groupSheet.headerRow(), QStringList(GroupColumns().begin(), GroupColumns().end()));

    // "Тип группы" (column B) offers exactly the types a group run knows.
    const std::string groupXml = partOf(groups, "xl/worksheets/sheet1.xml");
    QStringList types;
    for (const GroupType& type : GroupTypes()) {
        types << type.text;
    }
    EXPECT_NE(groupXml.find("sqref=\"B2:B1048576\""), std::string::npos);
    EXPECT_NE(groupXml.find(("<formula1>\"" + types.join(',') + "\"</formula1>").toStdString()),
              std::string::npos)
        << groupXml;
    const std::string strings = partOf(users, "xl/sharedStrings.xml");
    EXPECT_NE(strings.find("Как при восстановлении объектов текущего домена"), std::string::npos);
}
