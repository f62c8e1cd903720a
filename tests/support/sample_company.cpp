/*
 * Builds a sample company from two fixed tables, thirty people and five departments, and writes it
 * out as the user and group workbooks an export produces. make deals the people out to the
 * departments in turn. It derives each user's Latin account and mail from the Cyrillic names, and
 * puts every user in the all-staff group and their department's group. writeWorkbooks later walks
 * users in step with People again, to fill the columns make did not keep. One tag suffixes every
 * group name and prefixes every account, so several companies can live in one domain.
 */
#include "tests/support/sample_company.h"

#include "tests/support/workbook_fixture.h"

#include <QHash>

namespace {

// One row of the people table: the three Cyrillic name parts, as the export's name columns hold
// them.
struct Person {
    const char* surname;
    const char* givenName;
    const char* middleName;
};

// Order matters here. make assigns departments by position in this table, and writeWorkbooks finds
// a user's surname, given name and middle name again by the same position.
const Person People[] = {
    {"Иванов", "Иван", "Иванович"},       {"Петрова", "Анна", "Сергеевна"},
    {"Сидоров", "Пётр", "Алексеевич"},    {"Кузнецова", "Мария", "Игоревна"},
    {"Смирнов", "Алексей", "Петрович"},   {"Васильева", "Ольга", "Николаевна"},
    {"Попов", "Дмитрий", "Андреевич"},    {"Соколова", "Елена", "Викторовна"},
    {"Михайлов", "Сергей", "Олегович"},   {"Новикова", "Татьяна", "Юрьевна"},
    {"Фёдоров", "Андрей", "Михайлович"},  {"Морозова", "Наталья", "Павловна"},
    {"Волков", "Николай", "Степанович"},  {"Алексеева", "Ирина", "Денисовна"},
    {"Лебедев", "Максим", "Ильич"},       {"Семёнова", "Светлана", "Романовна"},
    {"Егоров", "Артём", "Владимирович"},  {"Павлова", "Юлия", "Геннадьевна"},
    {"Козлов", "Роман", "Евгеньевич"},    {"Степанова", "Дарья", "Олеговна"},
    {"Николаев", "Кирилл", "Борисович"},  {"Орлова", "Ксения", "Артёмовна"},
    {"Андреев", "Виктор", "Львович"},     {"Макарова", "Алина", "Ивановна"},
    {"Захаров", "Григорий", "Фёдорович"}, {"Зайцева", "Вера", "Семёновна"},
    {"Соловьёв", "Олег", "Аркадьевич"},   {"Борисова", "Полина", "Максимовна"},
    {"Яковлев", "Илья", "Тимурович"},     {"Григорьева", "Зоя", "Антоновна"},
};

// A place people are dealt to: the city and department build the user's OU path, and the title
// fills the job column.
struct Department {
    const char* city;
    const char* name;
    const char* title;
    const char* group; // the department's own group
};

// Two entries share the name Продажи and its group in different cities, so those users land in
// different OUs but in one group.
const Department Departments[] = {
    {"Москва", "Бухгалтерия", "Бухгалтер", "Бухгалтерия"},
    {"Москва", "ИТ", "Системный администратор", "ИТ-администраторы"},
    {"Москва", "Продажи", "Менеджер по продажам", "Продажи"},
    {"Санкт-Петербург", "Продажи", "Менеджер по продажам", "Продажи"},
    {"Санкт-Петербург", "Склад", "Кладовщик", "Склад"},
};

// Lower-cases the text, then replaces each Cyrillic letter by its table entry; any other character
// passes through unchanged. Иванов becomes ivanov and Пётр becomes petr.
QString latin(const QString& cyrillic) {
    // Built once, on the first call; the 33 letters of from pair with the 33 entries of to by
    // position, and ъ and ь map to nothing.
    static const QHash<QChar, QString> letters = [] {
        QHash<QChar, QString> table;
        const QString from = QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюя");
        const QStringList to = {QStringLiteral("a"),   QStringLiteral("b"),
                                QStringLiteral("v"),   QStringLiteral("g"),
                                QStringLiteral("d"),   QStringLiteral("e"),
                                QStringLiteral("e"),   QStringLiteral("zh"),
                                QStringLiteral("z"),   QStringLiteral("i"),
                                QStringLiteral("y"),   QStringLiteral("k"),
                                QStringLiteral("l"),   QStringLiteral("m"),
                                QStringLiteral("n"),   QStringLiteral("o"),
                                QStringLiteral("p"),   QStringLiteral("r"),
                                QStringLiteral("s"),   QStringLiteral("t"),
                                QStringLiteral("u"),   QStringLiteral("f"),
                                QStringLiteral("kh"),  QStringLiteral("ts"),
                                QStringLiteral("ch"),  QStringLiteral("sh"),
                                QStringLiteral("sch"), QString(),
                                QStringLiteral("y"),   QString(),
                                QStringLiteral("e"),   QStringLiteral("yu"),
                                QStringLiteral("ya")};
        for (qsizetype i = 0; i < from.size(); ++i) {
            table.insert(from.at(i), to.at(i));
        }
        return table;
    }();
    QString text;
    for (const QChar c : cyrillic.toLower()) {
        text += letters.value(c, QString(c));
    }
    return text;
}

// Expects a DN made only of DC= parts: mid(3) drops the leading DC= and each remaining ,DC=
// becomes a dot, so DC=old,DC=example,DC=com gives old.example.com.
QString dnsNameOf(const QString& dn) {
    return dn.mid(3).replace(QStringLiteral(",DC="), QStringLiteral("."));
}

} // namespace

// Groups are listed first, and the all-staff and chiefs names are kept at hand because the users'
// memberships below name them.
SampleCompany SampleCompany::make(const QString& rootOu, const QString& exportedDn,
                                  const QString& tag) {
    SampleCompany company;
    company.rootOu = rootOu;
    company.exportedDn = exportedDn;
    // With tag t1 the suffix is -t1, so a group reads Продажи-t1; an empty tag leaves the names as
    // the export has them.
    const QString suffix = tag.isEmpty() ? QString() : QLatin1Char('-') + tag;
    const QString everyone = QStringLiteral("Все сотрудники") + suffix;
    const QString chiefs = QStringLiteral("Руководители") + suffix;
    company.groups = {
        {everyone, QStringLiteral("Universal Distribution Group"),
         QStringLiteral("Рассылка для всех сотрудников")},
        {QStringLiteral("Бухгалтерия") + suffix, QStringLiteral("Global Security Group"),
         QStringLiteral("Бухгалтерия")},
        {QStringLiteral("ИТ-администраторы") + suffix, QStringLiteral("Local Security Group"),
         QString()},
        {QStringLiteral("Продажи") + suffix, QStringLiteral("Universal Security Group"),
         QStringLiteral("Отделы продаж")},
        {QStringLiteral("Склад") + suffix, QStringLiteral("Global Security Group"),
         QStringLiteral("Складской учёт")},
        {chiefs, QStringLiteral("Universal Security Group"),
         QStringLiteral("Руководители отделов")},
    };
    // Accounts take the tag in front instead: with tag t1, Иванов Иван becomes t1-ivanov.i.
    const QString prefix = tag.isEmpty() ? QString() : tag + QLatin1Char('-');
    int index = 0;
    for (const Person& person : People) {
        // Departments are dealt in turn: person 0 goes to Москва Бухгалтерия, person 5 back to it,
        // so each of the five departments gets six people.
        const Department& department = Departments[index % std::size(Departments)];
        const QString surname = QString::fromUtf8(person.surname);
        const QString givenName = QString::fromUtf8(person.givenName);
        User user;
        // At most ten Latin letters of the surname, a dot, and the first letter of the given name:
        // Иванов Иван gives ivanov.i.
        user.account =
            prefix + latin(surname).left(10) + QLatin1Char('.') + latin(givenName).left(1);
        user.displayName = surname + QLatin1Char(' ') + givenName;
        // Path from the department up to the company's top OU, without the domain:
        // OU=Бухгалтерия,OU=Москва,OU=<rootOu>.
        user.ouPath = QStringLiteral("OU=%1,OU=%2,OU=%3")
                          .arg(QString::fromUtf8(department.name),
                               QString::fromUtf8(department.city), rootOu);
        user.mail = latin(surname) + QLatin1Char('.') + latin(givenName) + QLatin1Char('@') +
                    dnsNameOf(exportedDn);
        // The department's group carries the same suffix as the groups listed above, so the
        // membership names match them.
        user.groups = {everyone, QString::fromUtf8(department.group) + suffix};
        // Indices 0 to 4 are the first person dealt to each department, so exactly five users also
        // join the chiefs group.
        if (index < int(std::size(Departments))) {
            user.groups << chiefs; // the first of each department leads it
        }
        company.users.push_back(user);
        ++index;
    }
    return company;
}

// Writes a header row, then one row per user. Columns the User struct does not hold (the name
// parts, title, department and city) come from People and Departments at the same index, so users
// must keep the order and length make gave them.
void SampleCompany::writeWorkbooks(const QString& usersPath, const QString& groupsPath) const {
    std::vector<QStringList> userRows = {
        {QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"), QStringLiteral("Имя"),
         QStringLiteral("Отчество"), QStringLiteral("Отображаемое имя"), QStringLiteral("Описание"),
         QStringLiteral("Должность"), QStringLiteral("Департамент/отдел"),
         QStringLiteral("Телефон"), QStringLiteral("Мобильный телефон"),
         QStringLiteral("E-mail адрес"), QStringLiteral("Город"), QStringLiteral("Компания"),
         QStringLiteral("Членство в группах"), QStringLiteral("Distinguished Name")}};
    int index = 0;
    for (const User& user : users) {
        const Person& person = People[index];
        const Department& department = Departments[index % std::size(Departments)];
        // The export writes ",, " after every group name.
        const QString membership = user.groups.join(QStringLiteral(",, ")) + QStringLiteral(",, ");
        // The membership cell for the first user reads "Все сотрудники,, Бухгалтерия,,
        // Руководители,, ". The phones count from index+10, padded to two digits: index 0 gives
        // 100-10 and index 29 gives 100-39. The last column rebuilds the DN in the old domain,
        // such as CN=Иванов Иван,OU=Бухгалтерия,OU=Москва,OU=<root>,DC=old,DC=example,DC=com.
        userRows.push_back(
            {user.account, QString::fromUtf8(person.surname), QString::fromUtf8(person.givenName),
             QString::fromUtf8(person.middleName), user.displayName, QStringLiteral("Сотрудник"),
             QString::fromUtf8(department.title), QString::fromUtf8(department.name),
             QStringLiteral("+7 495 100-%1").arg(index + 10, 2, 10, QLatin1Char('0')),
             QStringLiteral("+7 900 200-%1").arg(index + 10, 2, 10, QLatin1Char('0')), user.mail,
             QString::fromUtf8(department.city), QStringLiteral("ООО «Пример»"), membership,
             QStringLiteral("CN=%1,%2,%3").arg(user.displayName, user.ouPath, exportedDn)});
        ++index;
    }
    WriteWorkbook(usersPath, userRows);

    // Group sheet: one row per group, each placed in the company's groups OU of the exported
    // domain.
    std::vector<QStringList> groupRows = {{QStringLiteral("Название"), QStringLiteral("Тип группы"),
                                           QStringLiteral("Описание"),
                                           QStringLiteral("Distinguished Name")}};
    for (const Group& group : groups) {
        groupRows.push_back(
            {group.name, group.type, group.description,
             QStringLiteral("CN=%1,%2,%3").arg(group.name, groupsOuPath(), exportedDn)});
    }
    WriteWorkbook(groupsPath, groupRows);
}

// Takes the OU's name from its first RDN: OU=name,DC=kestrane,DC=test yields name, which becomes
// the company's top OU.
SampleCompany SampleCompany::forTestOu(const QString& ouDn, const QString& tag) {
    return make(ouDn.section(QLatin1Char(','), 0, 0).mid(3),
                QStringLiteral("DC=old,DC=example,DC=com"), tag);
}
