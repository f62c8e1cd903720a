#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// A small company as an export from its domain would describe it: nested
// OUs, a few dozen users with Cyrillic names and the usual attributes,
// groups of all four types, and memberships. Used by the end-to-end tests
// and as the demo's sample workbooks.
struct SampleCompany {
    struct User {
        QString account;
        QString displayName;
        QString ouPath; // "OU=ИТ,OU=Москва,OU=<root>", without the domain
        QString mail;
        QStringList groups;
    };
    struct Group {
        QString name;
        QString type;
        QString description;
    };

    QString rootOu;     // name of the company's top OU
    QString exportedDn; // the domain it was exported from, "DC=old,DC=example,DC=com"
    std::vector<User> users;
    std::vector<Group> groups;

    // `tag` makes account and group names unique in a shared domain; the
    // demo leaves it empty.
    static SampleCompany make(const QString& rootOu, const QString& exportedDn,
                              const QString& tag = {});
    // Exported from DC=old,DC=example,DC=com, its top OU named as the OU
    // `ouDn` ("OU=name,…") that a test restores it into.
    static SampleCompany forTestOu(const QString& ouDn, const QString& tag);

    QString groupsOuPath() const { return QStringLiteral("OU=Группы,OU=") + rootOu; }

    // Writes the user and the group workbook as the export made them.
    void writeWorkbooks(const QString& usersPath, const QString& groupsPath) const;
};
