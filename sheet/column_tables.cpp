/*
 * Holds the user and group column tables in function-local statics, built on first use, and hands
 * out spans and pointers into them that stay valid for the whole run. Every lookup scans a table
 * in its stored order. The key columns come first, so the attribute view is a plain subspan, and
 * the selectable view and the ticked boxes follow table order, not the order of the sheet's
 * headers. Group types map the sheet's type text to signed groupType flags.
 */
#include "sheet/column_tables.h"

#include <algorithm>
#include <array>

namespace {

// Builds a key column, which carries no directory attribute; in the table only the account and
// distinguished-name entries pass true for fixedBox.
UserColumn key(const char* header, const char* box, const char* caption, bool fixedBox = false) {
    return {QString::fromUtf8(header),
            QString::fromUtf8(box),
            QString::fromUtf8(caption),
            ColumnKind::Key,
            QString(),
            fixedBox};
}

UserColumn attribute(const char* header, const char* box, const char* caption,
                     const char* attributeName) {
    return {QString::fromUtf8(header), QString::fromUtf8(box),           QString::fromUtf8(caption),
            ColumnKind::Attribute,     QString::fromUtf8(attributeName), false};
}

// The four key entries must stay first and the array size must match the entry count.
// UserAttributeColumns cuts at KeyColumnCount, so a key column moved further down would be served
// as an attribute column.
const std::array<UserColumn, 26>& userColumnTable() {
    static const std::array<UserColumn, 26> table = {
        key("Учетная запись", "CBSAM", "sAMAccountName", true),
        key("Каноническое имя", "CBCN", "Каноническое имя"),
        key("Членство в группах", "CBGroup", "Членство в группах"),
        key("Distinguished Name", "CBDN", "DistinguishedName", true),
        attribute("Фамилия", "CBFamily", "Фамилия", "sn"),
        attribute("Имя", "CBName", "Имя", "givenName"),
        attribute("Отчество", "CBMiddleName", "Отчество", "middleName"),
        attribute("Отображаемое имя", "CBDisplayName", "Отображаемое имя", "displayName"),
        attribute("Описание", "CBDescription", "Описание", "Description"),
        attribute("Должность", "CBTitle", "Должность", "title"),
        attribute("Департамент/отдел", "CBDepartment", "Департамент/отдел", "department"),
        attribute("Телефон", "CBPhone", "Телефон", "telephoneNumber"),
        attribute("Домашний телефон", "CBHomePhone", "Домашний телефон", "homePhone"),
        attribute("IP Телефон", "CBIPPhone", "IP телефон", "ipPhone"),
        attribute("Мобильный телефон", "CBMobilePhone", "Мобильный телефон", "mobile"),
        attribute("Пейджер", "CBPager", "Пейджер", "pager"),
        attribute("E-mail адрес", "CBEmail", "E-mail адрес", "mail"),
        attribute("Заметки", "CBInfo", "Заметки", "info"),
        attribute("web страница", "CBWebPage", "web страница", "wWWHomePage"),
        attribute("Компания", "CBCompany", "Компания", "company"),
        attribute("Город", "CBCity", "Город", "l"),
        attribute("Почтовый индекс", "CBIndex", "Почтовый индекс", "postalCode"),
        attribute("Адрес", "CBAddress", "Адрес", "streetAddress"),
        attribute("Домашняя папка", "CBHomeFolder", "Домашняя папка", "homeDirectory"),
        attribute("Домашний диск", "CBHomeDisk", "Домашний диск", "homeDrive"),
        attribute("Комната", "CBOffice", "Комната", "physicalDeliveryOfficeName"),
    };
    return table;
}

constexpr std::size_t KeyColumnCount = 4;

} // namespace

std::span<const UserColumn> UserColumns() {
    return userColumnTable();
}

std::span<const UserColumn> UserAttributeColumns() {
    // Drops the first four entries, which leaves the 22 attribute columns of the 26.
    return UserColumns().subspan(KeyColumnCount);
}

std::vector<const UserColumn*> SelectableUserColumns() {
    std::vector<const UserColumn*> columns;
    for (const UserColumn& column : UserColumns()) {
        // Of the key columns only the canonical-name one is selectable, so this yields 1 + 22 = 23
        // columns; the header comparison is exact.
        if (column.kind == ColumnKind::Attribute || column.header == UserHeader::CanonicalName) {
            columns.push_back(&column);
        }
    }
    return columns;
}

// Fixed boxes come first, then selectable boxes in table order, whatever the header order. Each
// table column is visited once and no fixed column is selectable, so no box appears twice, even
// when a header repeats in the row.
QStringList BoxesTickedForHeaders(const QStringList& headerRow) {
    QStringList boxes;
    for (const UserColumn& column : UserColumns()) {
        if (column.fixedBox) {
            boxes << column.box;
        }
    }
    for (const UserColumn* column : SelectableUserColumns()) {
        if (headerRow.contains(column->header)) {
            boxes << column->box;
        }
    }
    return boxes;
}

std::span<const QString> GroupColumns() {
    static const std::array<QString, 4> headers = {GroupHeader::Name, GroupHeader::Type,
                                                   GroupHeader::Description,
                                                   GroupHeader::DistinguishedName};
    return headers;
}

bool IsKnownUserHeader(const QString& header) {
    const auto columns = UserColumns();
    return std::any_of(columns.begin(), columns.end(),
                       [&](const UserColumn& column) { return column.header == header; });
}

// The casts keep the bit pattern of flags above the signed range, so 0x80000002u is stored as
// -2147483646. All six texts and all six values differ, so a lookup either way finds at most one
// entry.
std::span<const GroupType> GroupTypes() {
    // Universal 8, global 2, domain local 4; bit 0x80000000 makes a group security-enabled.
    // The two distribution scopes after the first four are what an export
    // writes for such groups, so that its sheet reads back.
    static const std::array<GroupType, 6> types = {{
        {QStringLiteral("Universal Distribution Group"), 0x00000008},
        {QStringLiteral("Global Security Group"), static_cast<qint32>(0x80000002u)},
        {QStringLiteral("Local Security Group"), static_cast<qint32>(0x80000004u)},
        {QStringLiteral("Universal Security Group"), static_cast<qint32>(0x80000008u)},
        {QStringLiteral("Global Distribution Group"), 0x00000002},
        {QStringLiteral("Local Distribution Group"), 0x00000004},
    }};
    return types;
}

// Linear scan with exact, case-sensitive comparison; a cell with extra spaces or a different
// letter case gets no value.
std::optional<qint32> GroupTypeValue(const QString& typeText) {
    for (const GroupType& type : GroupTypes()) {
        if (type.text == typeText) {
            return type.groupType;
        }
    }
    return std::nullopt;
}

// indexOf returns the first match, so with a duplicated header the leftmost column wins; its -1
// for no match becomes none and is never returned.
std::optional<int> FindColumn(const QStringList& headerRow, const QString& header) {
    const qsizetype index = headerRow.indexOf(header);
    if (index < 0) {
        return std::nullopt;
    }
    return static_cast<int>(index);
}
