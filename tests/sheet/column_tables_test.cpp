/*
 * Checks the fixed tables of user and group columns and the lookups over them: header texts,
 * attribute names, box names, and the exact matching that FindColumn and GroupTypeValue apply.
 */
#include "sheet/column_tables.h"
#include "tests/support/qt_printing.h"

#include <gtest/gtest.h>
#include <set>

TEST(ColumnTables, UserTableHoldsTheKnownColumnsInWritingOrder) {
    const auto columns = UserColumns();
    // 26 columns in all; UserAttributeColumns holds 22 of them, running in writing order from sn
    // to physicalDeliveryOfficeName.
    ASSERT_EQ(columns.size(), 26u);
    const auto attributes = UserAttributeColumns();
    ASSERT_EQ(attributes.size(), 22u);
    EXPECT_EQ(attributes.front().attribute, QStringLiteral("sn"));
    EXPECT_EQ(attributes.back().attribute, QStringLiteral("physicalDeliveryOfficeName"));
    // A set drops duplicates, so a size of 26 proves that every header and every box name is
    // distinct.
    std::set<QString> headers;
    std::set<QString> boxes;
    for (const UserColumn& column : columns) {
        headers.insert(column.header);
        boxes.insert(column.box);
        // A column is of kind Attribute exactly when it names an attribute, and never otherwise.
        EXPECT_EQ(column.kind == ColumnKind::Attribute, !column.attribute.isEmpty())
            << column.header.toStdString();
    }
    EXPECT_EQ(headers.size(), 26u);
    EXPECT_EQ(boxes.size(), 26u);
}

TEST(ColumnTables, HeadersThatDifferFromTheirCaptions) {
    for (const UserColumn& column : UserColumns()) {
        // For these two boxes the sheet header and the caption differ, one by letter case and one
        // by a blank. Code that maps a header to its box must therefore compare against header,
        // not caption.
        if (column.box == QStringLiteral("CBIPPhone")) {
            EXPECT_EQ(column.header, QStringLiteral("IP Телефон"));
            EXPECT_EQ(column.caption, QStringLiteral("IP телефон"));
        }
        if (column.box == QStringLiteral("CBDN")) {
            EXPECT_EQ(column.header, QStringLiteral("Distinguished Name"));
            EXPECT_EQ(column.caption, QStringLiteral("DistinguishedName"));
            EXPECT_TRUE(column.fixedBox);
        }
    }
}

TEST(ColumnLookup, IsExactCaseSensitiveAndFirstFromTheLeft) {
    // Near matches, each meant to fail in one way: a lower-case т, a trailing blank, a lower-case
    // d, and a prefix. Имя appears at both index 3 and index 4.
    const QStringList header = {QStringLiteral("Учетная запись"),
                                QStringLiteral("IP телефон"),
                                QStringLiteral("Фамилия "),
                                QStringLiteral("Имя"),
                                QStringLiteral("Имя"),
                                QStringLiteral("distinguished Name")};
    struct Case {
        const char* header;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {"Учетная запись", 0},
        {"IP Телефон", std::nullopt}, // the sheet writes a lower-case т
        {"Фамилия", std::nullopt},    // the sheet's header has a trailing blank
        {"Имя", 3},                   // duplicate headers: the leftmost wins
        {"Distinguished Name", std::nullopt},
        {"Учетная", std::nullopt}, // no partial match
    };
    for (const Case& c : cases) {
        // FindColumn returns the index of the first exactly equal header, or nullopt when none
        // matches.
        EXPECT_EQ(FindColumn(header, QString::fromUtf8(c.header)), c.expected) << c.header;
    }
}

// The lookup by type text is exact: a change of letter case or a trailing blank gives nullopt, not
// a value.
TEST(GroupTypes, MatchExactTextsOnly) {
    EXPECT_EQ(GroupTypeValue(QStringLiteral("Universal Distribution Group")), 8);
    EXPECT_EQ(GroupTypeValue(QStringLiteral("Global Security Group")), -2147483646);
    EXPECT_EQ(GroupTypeValue(QStringLiteral("Local Security Group")), -2147483644);
    EXPECT_EQ(GroupTypeValue(QStringLiteral("Universal Security Group")), -2147483640);
    EXPECT_EQ(GroupTypeValue(QStringLiteral("Global Distribution Group")), 2);
    EXPECT_EQ(GroupTypeValue(QStringLiteral("Local Distribution Group")), 4);
    EXPECT_EQ(GroupTypeValue(QStringLiteral("global security group")), std::nullopt);
    EXPECT_EQ(GroupTypeValue(QStringLiteral("Global Security Group ")), std::nullopt);
    // IsKnownUserHeader accepts a header from the user table and rejects an English text that is
    // not in it.
    EXPECT_TRUE(IsKnownUserHeader(QStringLiteral("Комната")));
    EXPECT_FALSE(IsKnownUserHeader(QStringLiteral("Account name")));
}
