// Writes the inputs of bench/directory-throughput for one round: the same N
// users as a workbook for kestrane-cli and as LDIF for ldapadd/ldapmodify.
//   throughput_fixtures N PREFIX KESTRANE_OU LDAP_OU DOMAIN PASSWORD FOLDER
// create.xlsx / create.ldif   new accounts with 13 attributes and a password
// update.xlsx / update.ldif   13 attributes changed on the accounts made above
// restore-users.xlsx, restore-groups.xlsx / restore.ldif, restore-members.ldif
//                             a restore from another domain: an OU per ten
//                             users under the round's OU, and two groups each
#include "tests/support/workbook_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <cstdio>

namespace {

// main fills these fields by aggregate initialization in declaration order, from arguments 1 to 7,
// so reordering them changes which argument lands where.
struct Round {
    int count = 0;
    QString prefix;
    QString kestraneOu;
    QString ldapOu;
    QString domain;
    QString password;
    QDir folder;
    QString updateVersion = QStringLiteral("v2"); // what the update writes
};

// One header per entry of AttributeNames at the same index, and attributes() returns its values in
// that order too, so all three lists must stay aligned.
const QStringList AttributeHeaders = {QStringLiteral("Фамилия"),
                                      QStringLiteral("Имя"),
                                      QStringLiteral("Отчество"),
                                      QStringLiteral("Отображаемое имя"),
                                      QStringLiteral("Описание"),
                                      QStringLiteral("Должность"),
                                      QStringLiteral("Департамент/отдел"),
                                      QStringLiteral("Телефон"),
                                      QStringLiteral("Мобильный телефон"),
                                      QStringLiteral("E-mail адрес"),
                                      QStringLiteral("Компания"),
                                      QStringLiteral("Город"),
                                      QStringLiteral("Адрес")};
const QStringList AttributeNames = {
    QStringLiteral("sn"),           QStringLiteral("givenName"),       QStringLiteral("middleName"),
    QStringLiteral("displayName"),  QStringLiteral("description"),     QStringLiteral("title"),
    QStringLiteral("department"),   QStringLiteral("telephoneNumber"), QStringLiteral("mobile"),
    QStringLiteral("mail"),         QStringLiteral("company"),         QStringLiteral("l"),
    QStringLiteral("streetAddress")};

// The prefix followed by the index: prefix "bt" and i 7 give "bt7".
QString account(const Round& round, int i) {
    return QStringLiteral("%1%2").arg(round.prefix).arg(i);
}

// Only description, title and company carry the version, so an update with another version changes
// those three values. The phone numbers pad i to at least four digits: 7 becomes "0007" and 12345
// stays "12345".
QStringList attributes(const Round& round, int i, const QString& version) {
    const QString n = QString::number(i);
    return {QStringLiteral("Фамилия") + n,
            QStringLiteral("Имя") + n,
            QStringLiteral("Отчество"),
            QStringLiteral("Фамилия%1 Имя%1").arg(n),
            QStringLiteral("Сотрудник %1 %2").arg(n, version),
            QStringLiteral("Инженер %1").arg(version),
            QStringLiteral("Отдел %1").arg(i % 10),
            QStringLiteral("+7 495 100-%1").arg(i, 4, 10, QLatin1Char('0')),
            QStringLiteral("+7 916 200-%1").arg(i, 4, 10, QLatin1Char('0')),
            QStringLiteral("%1@%2").arg(account(round, i), round.domain),
            QStringLiteral("ООО Пример %1").arg(version),
            QStringLiteral("Москва"),
            QStringLiteral("ул. Ленина, %1").arg(i)};
}

// The same text as the display name attributes() gives, so each entry's CN equals its display
// name, e.g. "Фамилия3 Имя3" for i 3.
QString rdnValue(int i) {
    return QStringLiteral("Фамилия%1 Имя%1").arg(i);
}

// LDIF values are written base64 when they are not plain ASCII.
QString ldifLine(const QString& name, const QString& value) {
    // A value goes plain only if it is non-empty, starts with no space, colon or "<", ends with no
    // space, and every byte lies in 0x20..0x7E. UTF-8 bytes of Cyrillic fall outside that range
    // whether char is signed or not, so "Фамилия3" takes the base64 "::" form. "+7 916 200-0007"
    // stays plain, while an empty value is written as "name:: " with nothing after it.
    const QByteArray bytes = value.toUtf8();
    bool plain = !bytes.isEmpty() && bytes.front() != ' ' && bytes.front() != ':' &&
                 bytes.front() != '<' && bytes.back() != ' ';
    for (const char c : bytes) {
        plain = plain && c >= 0x20 && c < 0x7F;
    }
    return plain ? name + QStringLiteral(": ") + value + QLatin1Char('\n')
                 : name + QStringLiteral(":: ") + QString::fromLatin1(bytes.toBase64()) +
                       QLatin1Char('\n');
}

QString passwordLine(const QString& password) {
    // The password goes in double quotes and is base64-encoded from the raw bytes of its UTF-16
    // code units, in the host's byte order; it always uses the "::" form.
    const QString quoted = QLatin1Char('"') + password + QLatin1Char('"');
    const QByteArray utf16(reinterpret_cast<const char*>(quoted.utf16()), quoted.size() * 2);
    return QStringLiteral("unicodePwd:: ") + QString::fromLatin1(utf16.toBase64()) +
           QLatin1Char('\n');
}

void writeText(const QString& path, const QString& text) {
    QFile file(path);
    // A failed open or write prints the path and ends the program with exit status 1.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

QString userEntry(const Round& round, int i, const QString& parent, const QString& version) {
    // Builds one add record under parent: the DN, the account names, all 13 attributes, the
    // password and a fixed account control value. The trailing blank line separates it from the
    // next record.
    QString entry =
        ldifLine(QStringLiteral("dn"), QStringLiteral("CN=%1,%2").arg(rdnValue(i), parent));
    entry += QStringLiteral("objectClass: user\n");
    // Account names are the domain's own: the LDIF side's end in "l".
    const QString name = account(round, i) + QLatin1Char('l');
    entry += ldifLine(QStringLiteral("sAMAccountName"), name);
    entry += ldifLine(QStringLiteral("userPrincipalName"), name + QLatin1Char('@') + round.domain);
    const QStringList values = attributes(round, i, version);
    // a walks AttributeNames and values together, relying on their shared order.
    for (qsizetype a = 0; a < AttributeNames.size(); ++a) {
        entry += ldifLine(AttributeNames[a], values[a]);
    }
    entry += passwordLine(round.password);
    entry += QStringLiteral("userAccountControl: 512\n\n");
    return entry;
}

void writeCreate(const Round& round) {
    // Row 0 is the header, an account column and then the 13 attribute headers. Each user i then
    // gets the same v1 values in the workbook and in the LDIF, with the LDIF entries placed
    // directly under ldapOu.
    std::vector<QStringList> rows = {QStringList{QStringLiteral("Учетная запись")} +
                                     AttributeHeaders};
    QString ldif;
    for (int i = 0; i < round.count; ++i) {
        rows.push_back(QStringList{account(round, i)} + attributes(round, i, QStringLiteral("v1")));
        ldif += userEntry(round, i, round.ldapOu, QStringLiteral("v1"));
    }
    WriteWorkbook(round.folder.filePath(QStringLiteral("create.xlsx")), rows);
    writeText(round.folder.filePath(QStringLiteral("create.ldif")), ldif);
}

void writeUpdate(const Round& round) {
    // The extra Distinguished Name column names each account by its CN under kestraneOu, as
    // writeCreate's accounts would sit. The LDIF modifies the matching entry under ldapOu with one
    // replace block per attribute, each closed by "-", and ends each record with a blank line.
    std::vector<QStringList> rows = {
        QStringList{QStringLiteral("Учетная запись"), QStringLiteral("Distinguished Name")} +
        AttributeHeaders};
    QString ldif;
    for (int i = 0; i < round.count; ++i) {
        const QStringList values = attributes(round, i, round.updateVersion);
        rows.push_back(QStringList{account(round, i),
                                   QStringLiteral("CN=%1,%2").arg(rdnValue(i), round.kestraneOu)} +
                       values);
        ldif += ldifLine(QStringLiteral("dn"),
                         QStringLiteral("CN=%1,%2").arg(rdnValue(i), round.ldapOu));
        ldif += QStringLiteral("changetype: modify\n");
        for (qsizetype a = 0; a < AttributeNames.size(); ++a) {
            ldif += QStringLiteral("replace: %1\n").arg(AttributeNames[a]);
            ldif += ldifLine(AttributeNames[a], values[a]);
            ldif += QStringLiteral("-\n");
        }
        ldif += QLatin1Char('\n');
    }
    WriteWorkbook(round.folder.filePath(QStringLiteral("update.xlsx")), rows);
    writeText(round.folder.filePath(QStringLiteral("update.ldif")), ldif);
}

// The exported domain's names; the restore moves them under the round's OU.
const QString OldDomain = QStringLiteral("DC=old,DC=example,DC=com");

QString ouName(int i) {
    // Ten consecutive users share an OU: i 0..9 give "Отдел0" and i 10..19 give "Отдел1".
    return QStringLiteral("Отдел%1").arg(i / 10);
}

QString groupName(const Round& round, int g) {
    // Prefix "btr" and g 2 give "btrg2".
    return QStringLiteral("%1g%2").arg(round.prefix).arg(g);
}

// round is taken by value, so the "r" appended to the prefix stays local to this function.
void writeRestore(Round round) {
    round.prefix += QLatin1Char('r'); // accounts of their own, beside those created above
    // At least two groups, otherwise one per fifty users: count 40 gives 2 and count 500 gives 10.
    const int groups = std::max(2, round.count / 50);
    // The round's OU as the exported names would place it in the old domain.
    const QString root = round.kestraneOu.section(QLatin1Char(','), 0, 0);
    const QString ldapRoot = round.ldapOu.section(QLatin1Char(','), 0, 0);
    std::vector<QStringList> groupRows = {{QStringLiteral("Название"), QStringLiteral("Тип группы"),
                                           QStringLiteral("Описание"),
                                           QStringLiteral("Distinguished Name")}};
    QString ldif;
    for (int g = 0; g < groups; ++g) {
        // Each group row has an empty description and a DN in OldDomain under root.
        groupRows.push_back(
            {groupName(round, g), QStringLiteral("Global Security Group"), QString(),
             QStringLiteral("CN=%1,%2,%3").arg(groupName(round, g), root, OldDomain)});
    }
    std::vector<QStringList> userRows = {QStringList{QStringLiteral("Учетная запись"),
                                                     QStringLiteral("Членство в группах"),
                                                     QStringLiteral("Distinguished Name")} +
                                         AttributeHeaders};
    QString members;
    QString lastOu;
    for (int i = 0; i < round.count; ++i) {
        // User i joins groups i mod groups and (i + 1) mod groups. With 2 groups, user 0 joins g0
        // and g1, and user 1 joins g1 and g0.
        const QString first = groupName(round, i % groups);
        const QString second = groupName(round, (i + 1) % groups);
        userRows.push_back(
            QStringList{
                account(round, i), first + QStringLiteral(",, ") + second,
                QStringLiteral("CN=%1,OU=%2,%3,%4").arg(rdnValue(i), ouName(i), root, OldDomain)} +
            attributes(round, i, QStringLiteral("v1")));
        const QString ou = QStringLiteral("OU=%1,%2").arg(ouName(i), round.ldapOu);
        // Users come in index order and ouName changes every ten, so each OU record is written
        // once, just before the first user placed in it.
        if (ou != lastOu) {
            ldif += ldifLine(QStringLiteral("dn"), ou) +
                    QStringLiteral("objectClass: organizationalUnit\n\n");
            lastOu = ou;
        }
        ldif += userEntry(round, i, ou, QStringLiteral("v1"));
        const QString user = QStringLiteral("CN=%1,%2").arg(rdnValue(i), ou);
        // Member additions collect in their own text, which is appended after all OU and user
        // records. The group DNs carry the same "l" suffix that restore-groups.ldif gives the
        // groups.
        for (const QString& group : {second, first}) {
            members +=
                ldifLine(QStringLiteral("dn"),
                         QStringLiteral("CN=%1,%2").arg(group + QStringLiteral("l"), round.ldapOu));
            members += QStringLiteral("changetype: modify\nadd: member\n") +
                       ldifLine(QStringLiteral("member"), user) + QStringLiteral("-\n\n");
        }
    }
    Q_UNUSED(ldapRoot);
    XlsxFixture users(round.folder.filePath(QStringLiteral("restore-users.xlsx")));
    users.writeRows(users.addSheet(nullptr), userRows);
    users.close();
    WriteWorkbook(round.folder.filePath(QStringLiteral("restore-groups.xlsx")), groupRows);
    QString groupLdif;
    for (int g = 0; g < groups; ++g) {
        // The groups go to a file of their own with "l"-suffixed names, matching the DNs that the
        // member modifications above name.
        groupLdif +=
            ldifLine(QStringLiteral("dn"),
                     QStringLiteral("CN=%1,%2")
                         .arg(groupName(round, g) + QStringLiteral("l"), round.ldapOu)) +
            QStringLiteral("objectClass: group\n") +
            ldifLine(QStringLiteral("sAMAccountName"), groupName(round, g) + QStringLiteral("l")) +
            QLatin1Char('\n');
    }
    writeText(round.folder.filePath(QStringLiteral("restore-groups.ldif")), groupLdif);
    // OUs and users come first, then every member addition.
    writeText(round.folder.filePath(QStringLiteral("restore.ldif")), ldif + members);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    // The argument list includes the program name, so seven inputs give 8 entries and the optional
    // update version gives 9. A usage error exits with 2.
    if (arguments.size() != 8 && arguments.size() != 9) {
        std::fputs("usage: throughput_fixtures N PREFIX KESTRANE_OU LDAP_OU DOMAIN PASSWORD FOLDER "
                   "[UPDATE_VERSION]\n",
                   stderr);
        return 2;
    }
    // toInt yields 0 for a non-numeric N, which writes header-only files while the restore still
    // declares two groups.
    Round round{arguments[1].toInt(), arguments[2], arguments[3],      arguments[4],
                arguments[5],         arguments[6], QDir(arguments[7])};
    if (arguments.size() == 9) {
        round.updateVersion = arguments[8];
    }
    writeCreate(round);
    writeUpdate(round);
    writeRestore(round);
    return 0;
}
