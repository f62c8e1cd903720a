#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <span>
#include <vector>

// The sheet columns the system understands, each known by the exact text of
// its header cell. These tables are the one place where header texts, the
// column panel's boxes and directory attribute names meet.

enum class ColumnKind { Key, Attribute };

struct UserColumn {
    QString header;  // compared exactly, case-sensitively, over the whole cell
    QString box;     // objectName of the column panel's check box
    QString caption; // the box's caption
    ColumnKind kind;
    QString attribute; // directory attribute of an attribute column, empty for key columns
    bool fixedBox;     // ticked and disabled for good (CBSAM, CBDN)
};

namespace UserHeader {
inline const QString Account = QStringLiteral("Учетная запись");
inline const QString CanonicalName = QStringLiteral("Каноническое имя");
inline const QString GroupMembership = QStringLiteral("Членство в группах");
inline const QString DistinguishedName = QStringLiteral("Distinguished Name");
inline const QString Surname = QStringLiteral("Фамилия");
inline const QString GivenName = QStringLiteral("Имя");
inline const QString DisplayName = QStringLiteral("Отображаемое имя");
} // namespace UserHeader

namespace GroupHeader {
inline const QString Name = QStringLiteral("Название");
inline const QString Type = QStringLiteral("Тип группы");
inline const QString Description = QStringLiteral("Описание");
inline const QString DistinguishedName = QStringLiteral("Distinguished Name");
} // namespace GroupHeader

// All 26 user columns: the 4 key columns first, then the 22 attribute columns
// in the order in which a row's attributes are written.
std::span<const UserColumn> UserColumns();

// The 22 attribute columns alone, in writing order.
std::span<const UserColumn> UserAttributeColumns();

// The group sheet's headers; the group grid has no selection boxes.
std::span<const QString> GroupColumns();

bool IsKnownUserHeader(const QString& header);

// The 23 columns whose boxes the import ticks and the master box covers:
// "Каноническое имя" and the 22 attribute columns.
std::vector<const UserColumn*> SelectableUserColumns();

// The boxes ticked after a sheet with these headers was loaded: the two
// fixed boxes and the box of each selectable column the sheet has.
QStringList BoxesTickedForHeaders(const QStringList& headerRow);

struct GroupType {
    QString text;
    qint32 groupType; // the directory's signed 32-bit groupType flags
};

std::span<const GroupType> GroupTypes();

// The groupType value for a "Тип группы" cell, compared exactly; none for any other text.
std::optional<qint32> GroupTypeValue(const QString& typeText);

// Index of the first header cell, from the left, that equals `header` exactly
// (no trimming, case-sensitive); hidden columns are part of the header row too.
std::optional<int> FindColumn(const QStringList& headerRow, const QString& header);
